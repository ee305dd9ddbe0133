import { Drawer as LibraryDrawer, Spinner } from "@heroui/react";
import { useEffect, useState } from "react";
import { useTranslator } from "../../foundation/i18n";
import { CodeEditor } from "../../ui/editors/CodeEditor";
import { Drawer, DrawerContent, DrawerOverlay } from "../../ui/widgets/overlays";
import { redactPasswordHash, useAuthService } from "../auth-service";
import { useAuthCapabilities } from "../capabilities";
import { useAuthDrawer, useAuthDrawerRoute, useAuthUser } from "../users-state";
import type { AuthUserRecord } from "../user-record";
import { UserAvatar } from "./UserAvatar";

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
  const t = useTranslator();
  const route = useAuthDrawerRoute();
  const { closeDrawer } = useAuthDrawer();
  const { canWrite } = useAuthCapabilities();
  const uid = route?.kind === "edit" ? route.userId : null;
  const loaded = useDrawerUser(uid);
  if (!route) return null;
  const heading = route.kind === "new" ? t("auth.addUser") : canWrite ? t("auth.editUser") : t("auth.userDetails");
  return (
    <Drawer isOpen onOpenChange={(open) => !open && closeDrawer()}>
      <DrawerOverlay>
        <DrawerContent placement="right">
          <LibraryDrawer.Dialog data-testid="auth-user-drawer" aria-label={heading} className="h-full w-[36rem] max-w-full">
            <LibraryDrawer.Header>
              <LibraryDrawer.Heading>{heading}</LibraryDrawer.Heading>
            </LibraryDrawer.Header>
            <LibraryDrawer.Body className="flex flex-col gap-3">
              {route.kind === "edit" && !loaded && <Spinner size="sm" />}
              {loaded?.error && (
                <p role="alert" className="break-words text-danger" data-testid="auth-user-drawer-error">
                  {loaded.error}
                </p>
              )}
              {loaded?.user && (
                <>
                  <div className="flex min-w-0 items-center gap-3">
                    <UserAvatar photoUrl={loaded.user.photoUrl} label={loaded.user.displayName || loaded.user.email || "U"} size={40} />
                    <div className="min-w-0">
                      <div className="truncate font-medium">{loaded.user.displayName || loaded.user.email || loaded.uid}</div>
                      <div className="truncate font-mono text-xs text-muted" data-testid="auth-user-drawer-uid">
                        {loaded.uid}
                      </div>
                    </div>
                  </div>
                  <CodeEditor value={userJson(loaded.user)} language="json" variant="framed" fontSize="xs" />
                </>
              )}
            </LibraryDrawer.Body>
          </LibraryDrawer.Dialog>
        </DrawerContent>
      </DrawerOverlay>
    </Drawer>
  );
}
