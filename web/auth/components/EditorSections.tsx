// The editor's sign-in providers, its phone factors and its password field.
import { Button, cn } from "@heroui/react";
import { ChevronDown, Eye, EyeOff, Plus, Smartphone, X } from "lucide-react";
import { useEffect, useState, type InputHTMLAttributes } from "react";
import { useTranslator } from "../../foundation/i18n";
import { MONO_TEXT_CLASS } from "../../ui/widgets/inputs";
import type { AuthCapabilities } from "../capabilities";
import {
  applyProviderFieldEdit,
  isProviderFieldReadOnly,
  providerDetailKeys,
  providerDetailValues,
  type AuthProviderEntry,
  type MfaPhoneFactor,
} from "../providers-logic";
import { getSignInProvider, SIGN_IN_PROVIDERS, userProviderIds, type AuthUserRecord } from "../user-record";
import { ProviderIcon } from "./ProviderIcon";

// Inputs that neither the platform nor password managers fill in.
export const NO_AUTOFILL = { autoComplete: "off", autoCorrect: "off", autoCapitalize: "off", spellCheck: false, "data-1p-ignore": true, "data-lpignore": "true" } as const;

export const FIELD_CLASS =
  "w-full rounded-md border border-default bg-field px-2 py-1.5 text-sm outline-none focus:border-accent read-only:bg-transparent read-only:text-muted disabled:opacity-60";

export function PasswordInput({ disabled, className, autoComplete = "new-password", ...props }: InputHTMLAttributes<HTMLInputElement>) {
  const t = useTranslator();
  const [shown, setShown] = useState(false);
  return (
    <div className="relative w-full">
      <input
        {...props}
        {...NO_AUTOFILL}
        autoComplete={autoComplete}
        disabled={disabled}
        type={shown ? "text" : "password"}
        className={cn(FIELD_CLASS, "pr-9", className)}
      />
      <button
        type="button"
        disabled={disabled}
        aria-label={shown ? t("auth.hidePassword") : t("auth.showPassword")}
        className="absolute top-1/2 right-2 -translate-y-1/2 text-muted"
        onClick={() => setShown((s) => !s)}
      >
        {shown ? <EyeOff size={14} aria-hidden /> : <Eye size={14} aria-hidden />}
      </button>
    </div>
  );
}

function DetailRow({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <label className="flex items-center gap-2">
      <span className="w-28 shrink-0 truncate font-mono text-xs text-muted">{label}</span>
      {children}
    </label>
  );
}

export interface ProviderSectionProps {
  caps: AuthCapabilities;
  isExisting: boolean;
  readOnly: boolean;
  stored: AuthUserRecord | null;
  entries: AuthProviderEntry[];
  password: string;
  onPasswordChange: (text: string) => void;
  isBulk: boolean;
  initialExpanded: string | null;
  onAdd: (providerId: string) => void;
  onRemove: (providerId: string) => void;
  onUpdate: (providerId: string, fields: Partial<AuthProviderEntry>) => void;
}

export function ProviderSection(props: ProviderSectionProps) {
  const { caps, isExisting, readOnly, stored, entries, isBulk } = props;
  const t = useTranslator();
  const [expanded, setExpanded] = useState<string | null>(props.initialExpanded);
  const [menuOpen, setMenuOpen] = useState(false);
  const canChange = !readOnly && caps.canManageProviders;
  const chips = (entries.length > 0 ? entries.map((e) => e.providerId) : stored ? userProviderIds(stored) : []).filter((id) => getSignInProvider(id));
  const shownExpanded = expanded && chips.includes(expanded) ? expanded : null;
  useEffect(() => {
    if (expanded && !chips.includes(expanded)) setExpanded(null);
  }, [expanded, chips]);
  const available = SIGN_IN_PROVIDERS.filter((p) => !entries.some((e) => e.providerId === p.id));

  const details = shownExpanded ? providerDetailValues(shownExpanded, stored, entries) : null;
  const phoneValue = () =>
    entries.find((e) => e.providerId === "phone")?.phoneNumber ??
    stored?.providerUserInfo?.find((i) => i.providerId === "phone")?.phoneNumber ??
    stored?.phoneNumber ??
    "";
  const hasEntry = (id: string) => entries.some((e) => e.providerId === id);

  return (
    <section className="flex flex-col gap-2" data-testid="auth-providers">
      <div className="flex items-center justify-between">
        <span className="text-sm font-medium">{t("auth.signInProviders")}</span>
        {canChange && (
          <div className="relative">
            <Button size="sm" variant="secondary" onPress={() => setMenuOpen((o) => !o)} data-testid="auth-add-provider">
              <Plus size={14} aria-hidden />
              {t("auth.addProvider")}
            </Button>
            {menuOpen && (
              <div role="menu" className="absolute right-0 z-50 mt-1 max-h-64 w-56 overflow-y-auto rounded-md border border-default bg-overlay p-1 shadow-lg">
                {available.length === 0 && <div className="px-2 py-1 text-sm text-muted">{t("auth.allProvidersAdded")}</div>}
                {available.map((p) => (
                  <button
                    key={p.id}
                    type="button"
                    role="menuitem"
                    className="flex w-full items-center gap-2 rounded px-2 py-1 text-left text-sm hover:bg-default/40"
                    onClick={() => {
                      props.onAdd(p.id);
                      setMenuOpen(false);
                    }}
                  >
                    <ProviderIcon providerId={p.id} alt={p.name} />
                    {p.name}
                  </button>
                ))}
              </div>
            )}
          </div>
        )}
      </div>
      {chips.length === 0 ? (
        <p className="text-sm text-muted">{readOnly ? t("auth.noProvidersAddedReadOnly") : t("auth.noProvidersAdded")}</p>
      ) : (
        <div className="flex flex-wrap gap-2">
          {chips.map((id) => {
            const name = getSignInProvider(id)!.name;
            const open = shownExpanded === id;
            return (
              <span key={id} data-provider-chip={id} className={cn("inline-flex items-center gap-1 rounded-full border px-2 py-0.5", open ? "border-accent" : "border-default")}>
                <button type="button" aria-label={open ? t("auth.hideDetails") : t("auth.showDetails")} className="inline-flex items-center gap-1 text-sm" onClick={() => setExpanded(open ? null : id)}>
                  <ProviderIcon providerId={id} alt={name} />
                  {name}
                  <ChevronDown size={12} aria-hidden className={cn("transition-transform", open && "rotate-180")} />
                </button>
                {canChange && (
                  <button type="button" aria-label={t("auth.removeProvider", { name })} onClick={() => props.onRemove(id)}>
                    <X size={12} aria-hidden />
                  </button>
                )}
              </span>
            );
          })}
        </div>
      )}
      {shownExpanded && details && (
        <div className="flex flex-col gap-2 rounded-md border border-default p-2" data-testid={`auth-provider-details-${shownExpanded}`}>
          {shownExpanded === "password" && (
            <DetailRow label={t("auth.password")}>
              <PasswordInput
                value={props.password}
                readOnly={readOnly}
                placeholder={readOnly ? undefined : isExisting ? t("auth.leaveEmptyToKeepCurrent") : t("auth.enterPassword")}
                onChange={(e) => props.onPasswordChange(e.target.value)}
                data-testid="auth-provider-password"
              />
            </DetailRow>
          )}
          {shownExpanded === "phone" && (
            <DetailRow label="phoneNumber">
              <input
                {...NO_AUTOFILL}
                type="tel"
                className={FIELD_CLASS}
                value={phoneValue()}
                readOnly={readOnly}
                onChange={(e) => props.onUpdate("phone", { phoneNumber: e.target.value || undefined })}
                data-testid="auth-provider-phone"
              />
            </DetailRow>
          )}
          {providerDetailKeys(shownExpanded, details).map((key) => (
            <DetailRow key={key} label={key}>
              <input
                {...NO_AUTOFILL}
                className={cn(FIELD_CLASS, MONO_TEXT_CLASS)}
                value={details[key] ?? ""}
                readOnly={readOnly || isProviderFieldReadOnly(key, caps.canManageProviders, isBulk)}
                onChange={(e) => {
                  const edit = applyProviderFieldEdit(key, e.target.value);
                  if (edit && hasEntry(shownExpanded)) props.onUpdate(shownExpanded, edit);
                }}
                data-testid={`auth-provider-field-${key}`}
              />
            </DetailRow>
          ))}
        </div>
      )}
    </section>
  );
}

export interface MfaSectionProps {
  readOnly: boolean;
  factors: MfaPhoneFactor[];
  onAdd: () => void;
  onRemove: (index: number) => void;
  onUpdate: (index: number, fields: Partial<MfaPhoneFactor>) => void;
}

export function MfaSection({ readOnly, factors, onAdd, onRemove, onUpdate }: MfaSectionProps) {
  const t = useTranslator();
  return (
    <section className="flex flex-col gap-2" data-testid="auth-mfa">
      <div className="flex items-center justify-between">
        <span className="text-sm font-medium">{t("auth.multiFactorAuthLabel")}</span>
        {!readOnly && (
          <Button size="sm" variant="secondary" onPress={onAdd} data-testid="auth-add-factor">
            <Plus size={14} aria-hidden />
            {t("auth.addPhoneFactor")}
          </Button>
        )}
      </div>
      {factors.length === 0 && <p className="text-sm text-muted">{readOnly ? t("auth.noMfaFactorsConfiguredReadOnly") : t("auth.noMfaFactorsConfigured")}</p>}
      {factors.map((factor, index) => (
        <div key={index} className="flex flex-col gap-2 rounded-md border border-default p-2" data-testid="auth-mfa-factor">
          <div className="flex items-center gap-2 text-sm">
            <Smartphone size={14} aria-hidden />
            <span className="flex-1">{t("auth.phoneFactor", { index: index + 1 })}</span>
            {!readOnly && (
              <button type="button" aria-label={t("auth.removeMfaFactor")} onClick={() => onRemove(index)}>
                <X size={14} aria-hidden />
              </button>
            )}
          </div>
          <label className="flex flex-col gap-1 text-xs">
            {t("auth.phoneNumber")}
            <input
              {...NO_AUTOFILL}
              type="tel"
              required={!readOnly}
              readOnly={readOnly}
              placeholder={readOnly ? undefined : "+1234567890"}
              className={FIELD_CLASS}
              value={factor.phoneNumber}
              onChange={(e) => onUpdate(index, { phoneNumber: e.target.value })}
              data-testid="auth-mfa-phone"
            />
          </label>
          <label className="flex flex-col gap-1 text-xs">
            {t("auth.displayName")}
            <input
              {...NO_AUTOFILL}
              readOnly={readOnly}
              placeholder={readOnly ? undefined : "My Phone"}
              className={FIELD_CLASS}
              value={factor.displayName ?? ""}
              onChange={(e) => onUpdate(index, { displayName: e.target.value || undefined })}
              data-testid="auth-mfa-name"
            />
          </label>
        </div>
      ))}
    </section>
  );
}
