import { Button, Drawer as LibraryDrawer, Modal as LibraryModal, Spinner, cn } from "@heroui/react";
import "../../ui/kit-styles.css";
import { Copy, Dices, TriangleAlert, UserPlus, Wand2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { useCurrentConnection } from "../../connections/connections";
import { appLog } from "../../foundation/logging";
import { useTranslator } from "../../foundation/i18n";
import { shellSlots } from "../../shell/slots";
import { authEditPath } from "../../shell/routes/route-paths";
import { CodeEditor } from "../../ui/editors/CodeEditor";
import { JsonTextEditor } from "../../ui/editors/JsonTextEditor";
import { PlainSwitch } from "../../ui/widgets/inputs";
import { ConfirmDialog, Drawer, DrawerContent, DrawerOverlay, Modal, ModalBackdrop } from "../../ui/widgets/overlays";
import { showToast } from "../../ui/widgets/toast";
import { redactPasswordHash, useAuthService } from "../auth-service";
import {
  autoFillForm,
  AUTO_FILL_DEFAULT_PASSWORD,
  avatarPlaceholderForCount,
  bulkKindOfForm,
  bulkUserCount,
  formUserCount,
  generateAutoId,
  isAvatarPlaceholder,
  PLACEHOLDER_EMAIL_DOMAIN,
  previewAvatarUrls,
  setBulkCount,
  updateBulkField,
  type AuthUserForm,
  type BulkField,
} from "../bulk-logic";
import { useAuthCapabilities, type AuthCapabilities } from "../capabilities";
import { mfaFactorsFromUser, providerEntriesFromUser, type AuthProviderEntry, type MfaPhoneFactor } from "../providers-logic";
import {
  changeUserUid,
  checkSave,
  claimsTextOf,
  createBulkUsers,
  createLiveUser,
  drawerIdentity,
  emptyUserForm,
  formFromUser,
  hasChanges,
  MAX_BULK_WITHOUT_ASKING,
  updateExistingUser,
  type EditorState,
} from "../user-writes";
import { useRevalidateAuthUsers } from "../users-sync";
import { useAuthDrawer, useAuthDrawerRoute, useAuthUser } from "../users-state";
import { extractEmulatorPassword, getUserUid, type AuthUserRecord } from "../user-record";
import { FIELD_CLASS, MfaSection, NO_AUTOFILL, PasswordInput, ProviderSection } from "./EditorSections";

type Loaded = { uid: string; user: AuthUserRecord | null; error: string | null };

// The user of an edit route: from the list, else looked up, else the lookup's error.
function useDrawerUser(uid: string | null): Loaded | null {
  const cached = useAuthUser(uid);
  const service = useAuthService();
  const [looked, setLooked] = useState<Loaded | null>(null);
  useEffect(() => {
    if (!uid || cached || !service) return;
    let cancelled = false;
    service
      .getUser(uid)
      .then((user) => !cancelled && setLooked({ uid, user, error: null }))
      .catch((error: unknown) => !cancelled && setLooked({ uid, user: null, error: error instanceof Error ? error.message : String(error) }));
    return () => {
      cancelled = true;
    };
  }, [uid, cached, service]);
  if (!uid) return null;
  if (cached) return { uid, user: cached, error: null };
  return looked?.uid === uid ? looked : null;
}

export function userJson(user: AuthUserRecord): string {
  return JSON.stringify(redactPasswordHash(user), null, 2);
}

export function AuthUserDrawerRoute() {
  const route = useAuthDrawerRoute();
  const { closeDrawer } = useAuthDrawer();
  const uid = route?.kind === "edit" ? route.userId : null;
  const loaded = useDrawerUser(uid);
  if (!route) return null;
  return (
    <AuthUserDrawer
      isOpen
      onClose={closeDrawer}
      isNew={route.kind === "new"}
      routeUid={uid}
      user={loaded?.user ?? null}
      missing={loaded?.error ?? null}
      initialViewJson={route.kind === "edit" && route.viewJson}
    />
  );
}

export interface AuthUserDrawerProps {
  isOpen: boolean;
  onClose: () => void;
  isNew: boolean;
  routeUid: string | null;
  user: AuthUserRecord | null;
  missing: string | null;
  initialViewJson: boolean;
}

export function AuthUserDrawer(props: AuthUserDrawerProps) {
  const t = useTranslator();
  const { canWrite } = useAuthCapabilities();
  const key = drawerIdentity({ isOpen: props.isOpen, user: props.user, isNew: props.isNew, viewJson: props.initialViewJson });
  const heading = props.isNew ? t("auth.addUser") : canWrite ? t("auth.editUser") : t("auth.userDetails");
  return (
    <Drawer isOpen={props.isOpen} onOpenChange={(open) => !open && props.onClose()}>
      <DrawerOverlay>
        <DrawerContent placement="right">
          <LibraryDrawer.Dialog data-testid="auth-user-drawer" aria-label={heading} className="h-full w-[36rem] max-w-[82vw]">
            {props.isNew || props.user ? (
              // A new load key makes the form again from the stored user, discarding unsaved edits.
              <DrawerBody key={key} {...props} />
            ) : (
              <>
                <LibraryDrawer.Header>
                  <LibraryDrawer.Heading>{heading}</LibraryDrawer.Heading>
                </LibraryDrawer.Header>
                <LibraryDrawer.Body>
                  {props.missing ? (
                    <p role="alert" className="break-words text-danger" data-testid="auth-user-drawer-error">
                      {props.missing}
                    </p>
                  ) : (
                    <Spinner size="sm" />
                  )}
                </LibraryDrawer.Body>
              </>
            )}
          </LibraryDrawer.Dialog>
        </DrawerContent>
      </DrawerOverlay>
    </Drawer>
  );
}

function initialState(user: AuthUserRecord | null, caps: AuthCapabilities): EditorState {
  if (user) {
    return {
      form: formFromUser(user),
      claimsText: claimsTextOf(user),
      entries: providerEntriesFromUser(user),
      providerPassword: extractEmulatorPassword(user.passwordHash) ?? "",
      factors: caps.showMfaSection ? mfaFactorsFromUser(user) : [],
    };
  }
  return {
    form: emptyUserForm(caps.canRandomAvatar),
    claimsText: "",
    entries: caps.canManageProviders ? [{ providerId: "password", uid: "" }] : [],
    providerPassword: "",
    factors: [],
  };
}

async function copyText(text: string, toast: string, failure: string) {
  try {
    await navigator.clipboard.writeText(text);
    showToast({ title: toast, color: "success" });
  } catch (error) {
    appLog.error(failure, error);
  }
}

function DrawerBody({ isNew, user, onClose, initialViewJson }: AuthUserDrawerProps) {
  const t = useTranslator();
  const caps = useAuthCapabilities();
  const service = useAuthService();
  const connection = useCurrentConnection();
  const revalidate = useRevalidateAuthUsers();
  const { openDrawer } = useAuthDrawer();
  const navigate = useNavigate();
  const [state, setState] = useState<EditorState>(() => initialState(user, caps));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [previewFailed, setPreviewFailed] = useState(false);
  const [pendingUid, setPendingUid] = useState<{ oldUid: string; newUid: string } | null>(null);
  const [pendingBulk, setPendingBulk] = useState<number | null>(null);
  const uidConfirmed = useRef(false);
  const bulkConfirmed = useRef(false);
  const errorRef = useRef<HTMLParagraphElement>(null);
  const viewJson = !isNew && initialViewJson;
  const readOnly = !caps.canWrite;
  const { form } = state;
  const count = formUserCount(form);
  const isBulk = caps.canBulkCreate && isNew && count > 1;
  const uid = user ? getUserUid(user) : "";

  useEffect(() => {
    if (!error) return;
    const timer = setTimeout(() => errorRef.current?.scrollIntoView({ behavior: "smooth", block: "end" }), 100);
    return () => clearTimeout(timer);
  }, [error]);

  const update = (patch: Partial<EditorState>) => setState((s) => ({ ...s, ...patch }));
  const setField = (field: keyof AuthUserForm, value: string | boolean) => update({ form: { ...state.form, [field]: value } });
  // New users on an emulator: a range typed in one field spreads to the others.
  const setBulkAware = (field: BulkField, text: string) =>
    isNew && caps.canBulkCreate ? update({ form: updateBulkField(state.form, field, text) }) : setField(field, text);

  const close = () => onClose();

  const toggleJson = () => void navigate(authEditPath(uid, !viewJson), { replace: true });

  const autoFill = () => {
    const next = autoFillForm(state.form, caps);
    const entries = state.entries.some((e) => e.providerId === "password")
      ? state.entries.map((e) => (e.providerId === "password" ? { ...e, email: next.email } : e))
      : [...state.entries, { providerId: "password", uid: "", email: next.email }];
    setPreviewFailed(false);
    update({ form: next, entries, providerPassword: AUTO_FILL_DEFAULT_PASSWORD });
  };

  const addProvider = (providerId: string) => {
    if (state.entries.some((e) => e.providerId === providerId)) return;
    const entry: AuthProviderEntry = { providerId, uid: "" };
    if (form.displayName) entry.displayName = form.displayName;
    if (form.email && providerId !== "phone") entry.email = form.email;
    update({ entries: [...state.entries, entry] });
  };
  const removeProvider = (providerId: string) =>
    update({ entries: state.entries.filter((e) => e.providerId !== providerId), ...(providerId === "password" ? { providerPassword: "" } : {}) });
  const updateProvider = (providerId: string, fields: Partial<AuthProviderEntry>) =>
    update({ entries: state.entries.map((e) => (e.providerId === providerId ? { ...e, ...fields } : e)) });

  const addFactor = () =>
    update({
      factors: [
        ...state.factors,
        { uid: caps.canCustomizeMfaFactorUid ? generateAutoId() : "", factorId: "phone", phoneNumber: "", displayName: `Phone ${state.factors.length + 1}` },
      ],
    });
  const updateFactor = (index: number, fields: Partial<MfaPhoneFactor>) =>
    update({ factors: state.factors.map((f, i) => (i === index ? { ...f, ...fields } : f)) });

  const save = async () => {
    if (saving) return;
    const check = checkSave(state, caps, isNew, t);
    if ("error" in check) return setError(check.error);
    if (!connection) return setError("Project not available");
    if (!service) return;
    if (isBulk && count > MAX_BULK_WITHOUT_ASKING && !bulkConfirmed.current) return setPendingBulk(count);
    bulkConfirmed.current = false;
    const confirmed = uidConfirmed.current;
    uidConfirmed.current = false;
    setSaving(true);
    setError(null);
    try {
      if (!isNew && user && caps.canChangeUserUid) {
        const newUid = form.uid.trim();
        if (!newUid) return setError(t("auth.uidRequired"));
        if (newUid !== uid) {
          if (!confirmed) return setPendingUid({ oldUid: uid, newUid });
          await changeUserUid(service, user, newUid, state, check.prepared, caps);
          await revalidate();
          shellSlots.trackEvent("auth_user_edit", {});
          openDrawer({ kind: "edit", userId: newUid, viewJson: false });
          return;
        }
      }
      if (!isNew && user) await updateExistingUser(service, user, state, check.prepared, caps);
      else if (caps.canBulkCreate) await createBulkUsers(service, state, check.prepared, caps);
      else await createLiveUser(service, state, check.prepared);
      await revalidate();
      if (isNew) shellSlots.trackEvent("auth_user_create", { user_count: count });
      else shellSlots.trackEvent("auth_user_edit", {});
      close();
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : isNew ? "Failed to create user(s)" : "Failed to update user");
    } finally {
      setSaving(false);
    }
  };

  const title = !isNew
    ? viewJson
      ? t("auth.userJson")
      : readOnly
        ? t("auth.userDetails")
        : t("auth.editUser")
    : readOnly
      ? t("auth.userDetails")
      : isBulk
        ? t("auth.addNewUsers", { count })
        : t("auth.addUser");
  const changed = isNew || (user ? hasChanges(user, state, caps) : false);
  const previews = form.photoURL ? previewAvatarUrls(form.photoURL) : [];
  const ph = (text: string) => (readOnly ? undefined : text);
  const phoneOnly = state.entries.length === 1 && state.entries[0].providerId === "phone";

  return (
    <>
      <LibraryDrawer.Header className="flex flex-row items-center gap-2">
        {isNew && <UserPlus size={18} aria-hidden />}
        <LibraryDrawer.Heading className="flex-1" data-testid="auth-user-drawer-title">
          {title}
        </LibraryDrawer.Heading>
        {!isNew && (
          <Button size="sm" variant="secondary" onPress={toggleJson} data-testid="auth-toggle-json">
            {viewJson ? t("auth.backToForm") : t("auth.viewJson")}
          </Button>
        )}
        {isNew && caps.canAutoFill && (
          <Button size="sm" variant="secondary" onPress={autoFill} data-testid="auth-auto-fill">
            <Wand2 size={14} aria-hidden />
            {t("auth.autoFill")}
          </Button>
        )}
        {isNew && caps.canBulkCreate && <Multiplier count={count} letters={bulkKindOfForm(form) === "letter"} onPick={(n) => update({ form: setBulkCount(form, n) })} />}
      </LibraryDrawer.Header>
      <LibraryDrawer.Body className="flex flex-col gap-3 overflow-y-auto">
        {viewJson && user ? (
          <div data-testid="auth-user-json" className="min-h-0 flex-1">
            <CodeEditor value={userJson(user)} language="json" variant="plain" fontSize="xs" />
          </div>
        ) : (
          <form className="flex flex-col gap-3" autoComplete="off" onSubmit={(e) => e.preventDefault()}>
            {/* Decoys that absorb the platform's autofill. */}
            <input tabIndex={-1} readOnly aria-hidden name="username" autoComplete="username" className="absolute -left-[9999px] h-0 w-0" />
            <input tabIndex={-1} readOnly aria-hidden type="password" name="password" autoComplete="current-password" className="absolute -left-[9999px] h-0 w-0" />
            {isNew && caps.canBulkCreate && (
              <p className="rounded-md bg-default/40 p-2 text-xs text-muted">Multiple users: Use bracket notation [1-3] or [a-c] to create 3 users at once</p>
            )}
            {(isNew ? caps.canChangeUserUid : true) && (
              <label className="flex flex-col gap-1 text-sm">
                {t("auth.userUID")}
                <div className="flex items-center gap-1">
                  <input
                    {...NO_AUTOFILL}
                    className={cn(FIELD_CLASS, "font-mono")}
                    value={form.uid}
                    placeholder={isNew ? "autogenerated" : undefined}
                    title={isBulk && form.uid && bulkUserCount({ ...form, displayName: "", email: "", photoURL: "" }) === 0 ? t("auth.uidPatternRequired") : undefined}
                    readOnly={!isNew && (readOnly || !caps.canChangeUserUid)}
                    onChange={(e) => (isNew ? setBulkAware("uid", e.target.value) : setField("uid", e.target.value))}
                    data-testid="auth-form-uid"
                  />
                  {!isNew && (
                    <Button isIconOnly size="sm" variant="tertiary" aria-label={t("auth.copyUID")} onPress={() => void copyText(form.uid.trim(), "UID Copied", "Failed to copy UID:")}>
                      <Copy size={14} aria-hidden />
                    </Button>
                  )}
                </div>
              </label>
            )}
            <label className="flex flex-col gap-1 text-sm">
              {t("auth.displayName")}
              <input
                {...NO_AUTOFILL}
                autoFocus
                className={FIELD_CLASS}
                value={form.displayName}
                placeholder={ph("Jane Doe")}
                readOnly={readOnly}
                onChange={(e) => setBulkAware("displayName", e.target.value)}
                data-testid="auth-form-displayName"
              />
            </label>
            <div className="flex flex-col gap-1 text-sm">
              <div className="flex items-center justify-between">
                <label htmlFor="auth-form-email">
                  {caps.canManageProviders ? t("auth.email") : t("auth.emailOptional")}
                  {caps.canManageProviders && !phoneOnly && !readOnly && <span className="text-danger"> *</span>}
                </label>
                {readOnly ? (
                  form.emailVerified && <span className="text-xs text-muted">{t("auth.emailVerified")}</span>
                ) : (
                  <div className="flex items-center gap-1 text-xs">
                    {t("auth.emailVerified")}
                    <PlainSwitch size="sm" label={t("auth.emailVerified")} isSelected={form.emailVerified} onChange={(v) => setField("emailVerified", v)} data-testid="auth-form-emailVerified" />
                  </div>
                )}
              </div>
              <input
                {...NO_AUTOFILL}
                id="auth-form-email"
                className={FIELD_CLASS}
                value={form.email}
                placeholder={ph(`jane.doe@${PLACEHOLDER_EMAIL_DOMAIN}`)}
                readOnly={readOnly}
                onChange={(e) => setBulkAware("email", e.target.value)}
                data-testid="auth-form-email"
              />
            </div>
            {isNew && !caps.canManageProviders && (
              <>
                <label className="flex flex-col gap-1 text-sm">
                  {t("auth.password")}
                  <PasswordInput value={state.providerPassword} placeholder={ph(t("auth.enterPassword"))} onChange={(e) => update({ providerPassword: e.target.value })} data-testid="auth-form-password" />
                </label>
                <label className="flex flex-col gap-1 text-sm">
                  {t("auth.phoneNumber")}
                  <input {...NO_AUTOFILL} type="tel" className={FIELD_CLASS} value={form.phoneNumber} placeholder={ph("+1234567890")} onChange={(e) => setField("phoneNumber", e.target.value)} data-testid="auth-form-phone" />
                </label>
              </>
            )}
            <div className="flex flex-col gap-1 text-sm">
              <label htmlFor="auth-form-photo">{t("auth.photoURL")}</label>
              <div className="flex items-center gap-1">
                <input
                  {...NO_AUTOFILL}
                  id="auth-form-photo"
                  className={FIELD_CLASS}
                  value={form.photoURL}
                  placeholder={ph("https://example.com/photo.png")}
                  readOnly={readOnly}
                  onChange={(e) => {
                    setPreviewFailed(false);
                    setBulkAware("photoURL", e.target.value);
                  }}
                  data-testid="auth-form-photo"
                />
                {caps.canRandomAvatar && (
                  <Button
                    isIconOnly
                    size="sm"
                    variant="tertiary"
                    aria-label={t("auth.randomAvatar")}
                    onPress={() => {
                      setPreviewFailed(false);
                      setField("photoURL", avatarPlaceholderForCount(bulkUserCount(form) || 1));
                    }}
                  >
                    <Dices size={14} aria-hidden />
                  </Button>
                )}
              </div>
              {isBulk && isAvatarPlaceholder(form.photoURL) && previews.length > 0 ? (
                <div className="flex">
                  {previews.map((src, i) => (
                    <img key={i} src={src} alt="" referrerPolicy="no-referrer" className="size-14 rounded-full border border-default object-cover" style={{ marginLeft: i === 0 ? 0 : -24, zIndex: previews.length - i }} />
                  ))}
                </div>
              ) : (
                previews.length > 0 &&
                (previewFailed ? (
                  <span className="text-xs text-muted">{t("auth.unableToLoadImagePreview")}</span>
                ) : (
                  <img
                    src={previews[0]}
                    alt="Photo preview"
                    referrerPolicy="no-referrer"
                    className="size-14 rounded-full border border-default object-cover"
                    onError={() => setPreviewFailed(true)}
                    onLoad={() => setPreviewFailed(false)}
                  />
                ))
              )}
            </div>
            {(caps.canManageProviders || !isNew) && (
              <ProviderSection
                caps={caps}
                isExisting={!isNew}
                readOnly={readOnly}
                stored={user}
                entries={state.entries}
                password={state.providerPassword}
                onPasswordChange={(text) => update({ providerPassword: text })}
                isBulk={isBulk}
                initialExpanded={isNew ? "password" : null}
                onAdd={addProvider}
                onRemove={removeProvider}
                onUpdate={updateProvider}
              />
            )}
            {caps.showMfaSection && (
              <MfaSection
                readOnly={readOnly}
                factors={state.factors}
                onAdd={addFactor}
                onRemove={(index) => update({ factors: state.factors.filter((_, i) => i !== index) })}
                onUpdate={updateFactor}
              />
            )}
            <div className="flex flex-col gap-1 text-sm" data-testid="auth-form-claims">
              {t("auth.customClaims")}
              <JsonTextEditor
                value={state.claimsText}
                onChange={(text) => update({ claimsText: text })}
                readOnly={readOnly}
                variant="framed"
                background="filled"
                minHeight="96px"
                maxHeight="180px"
              />
              <span className="text-xs text-muted">{t("auth.jsonObjectForCustomClaims")}</span>
            </div>
            {error && (
              <p ref={errorRef} role="alert" className="break-words whitespace-pre-line text-danger" data-testid="auth-user-drawer-error">
                {error}
              </p>
            )}
          </form>
        )}
      </LibraryDrawer.Body>
      <LibraryDrawer.Footer className="flex justify-end gap-2">
        {viewJson && user ? (
          <>
            <Button variant="tertiary" onPress={close}>
              {readOnly ? t("common.close") : t("common.cancel")}
            </Button>
            <Button variant="secondary" onPress={() => void copyText(userJson(user), "JSON Copied", "Failed to copy JSON:")}>
              {t("auth.copyJson")}
            </Button>
          </>
        ) : readOnly ? (
          <Button variant="tertiary" onPress={close}>
            {t("common.close")}
          </Button>
        ) : (
          <>
            <Button variant="tertiary" onPress={close}>
              {t("common.cancel")}
            </Button>
            <Button variant="primary" onPress={() => void save()} isPending={saving} isDisabled={!caps.canWrite || (!isNew && !changed)} data-testid="auth-user-save">
              {!isNew ? t("auth.updateUser") : isBulk ? t("auth.createUsers", { count }) : t("auth.createUser")}
            </Button>
          </>
        )}
      </LibraryDrawer.Footer>
      <UidChangeDialog
        pending={pendingUid}
        saving={saving}
        onCancel={() => setPendingUid(null)}
        onConfirm={() => {
          uidConfirmed.current = true;
          setPendingUid(null);
          void save();
        }}
      />
      <ConfirmDialog
        isOpen={pendingBulk !== null}
        onClose={() => setPendingBulk(null)}
        onConfirm={() => {
          bulkConfirmed.current = true;
          setPendingBulk(null);
          void save();
        }}
        title={t("auth.createUsers", { count: pendingBulk ?? 0 })}
        message={`This creates ${pendingBulk ?? 0} users in the emulator. Continue?`}
        confirmButtonText={t("auth.createUsers", { count: pendingBulk ?? 0 })}
      />
    </>
  );
}

function Multiplier({ count, letters, onPick }: { count: number; letters: boolean; onPick: (n: number) => void }) {
  const t = useTranslator();
  const [open, setOpen] = useState(false);
  const counts = Array.from({ length: letters ? 26 : 20 }, (_, i) => i + 1);
  return (
    <div className="relative">
      <Button size="sm" variant="secondary" onPress={() => setOpen((o) => !o)} data-testid="auth-multiplier">
        x{count}
      </Button>
      {open && (
        <div role="menu" aria-label={t("auth.selectNumberOfUsers")} className="absolute right-0 z-50 mt-1 max-h-64 w-20 overflow-y-auto rounded-md border border-default bg-overlay p-1 shadow-lg">
          {counts.map((n) => (
            <button
              key={n}
              type="button"
              role="menuitem"
              className="block w-full rounded px-2 py-1 text-left text-sm hover:bg-default/40"
              onClick={() => {
                onPick(n);
                setOpen(false);
              }}
            >
              x{n}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

function UidChangeDialog({ pending, saving, onCancel, onConfirm }: { pending: { oldUid: string; newUid: string } | null; saving: boolean; onCancel: () => void; onConfirm: () => void }) {
  const t = useTranslator();
  return (
    <Modal isOpen={pending !== null} onOpenChange={(open) => !open && !saving && onCancel()}>
      <ModalBackdrop isDismissable={!saving}>
        <LibraryModal.Container size="sm">
          <LibraryModal.Dialog data-testid="auth-uid-change-dialog">
            <LibraryModal.Header className="flex flex-row items-center gap-2">
              <TriangleAlert size={20} className="text-warning" aria-hidden />
              <LibraryModal.Heading>{t("auth.changeUserUID")}</LibraryModal.Heading>
            </LibraryModal.Header>
            <LibraryModal.Body className="flex flex-col gap-2 text-sm">
              <p>{t("auth.changeUIDWarning")}</p>
              <div className="rounded-md bg-default/40 p-2 font-mono text-xs">
                <div className="text-muted">{t("auth.currentUID")}:</div>
                <div className="truncate">{pending?.oldUid}</div>
                <div className="mt-1 text-muted">{t("auth.newUID")}:</div>
                <div className="truncate">{pending?.newUid}</div>
              </div>
              <p className="text-warning">{t("auth.changeUIDDatabaseWarning")}</p>
            </LibraryModal.Body>
            <LibraryModal.Footer>
              <Button variant="tertiary" onPress={onCancel} isDisabled={saving}>
                {t("common.cancel")}
              </Button>
              <Button variant="danger" onPress={onConfirm} isPending={saving} data-testid="auth-uid-change-confirm">
                {t("auth.deleteAndRecreateUser")}
              </Button>
            </LibraryModal.Footer>
          </LibraryModal.Dialog>
        </LibraryModal.Container>
      </ModalBackdrop>
    </Modal>
  );
}
