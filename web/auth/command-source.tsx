import { useMemo } from "react";
import { useCurrentConnection } from "../connections/connections";
import { useTranslator } from "../foundation/i18n";
import type { CommandSourceContext, CommandSourceResult } from "../shell/command-menu/environment";
import { authUserItems, commandActions } from "../shell/command-menu/items";
import { useAuthService } from "./auth-service";
import { useAuthCapabilities } from "./capabilities";
import { useAuthUsers } from "./users-state";
import { getUserUid } from "./user-record";

// The command menu's Auth entries: one per cached user, and "Add User".
export function useAuthCommandSource({ environment }: CommandSourceContext): CommandSourceResult {
  const t = useTranslator();
  const users = useAuthUsers();
  const hasAuthAdmin = useAuthService() !== undefined;
  const { canWrite } = useAuthCapabilities();
  const connection = useCurrentConnection();
  return useMemo(() => {
    const listed = users.flatMap((user) => {
      const uid = getUserUid(user);
      return uid ? [{ uid, email: user.email, displayName: user.displayName }] : [];
    });
    const actions = commandActions({
      labels: { addUser: t("auth.addUser"), addDocument: "", uploadFile: "", newFolder: "" },
      canAdministerAuth: hasAuthAdmin,
      isReadWrite: canWrite,
      hasFirestore: false,
      hasStorage: false,
      activeTabPath: environment.activeTabPath,
      databaseId: "",
      storageBucket: "",
      storageFolder: [],
    });
    return { auth: connection ? authUserItems(listed) : [], actions };
  }, [users, t, hasAuthAdmin, canWrite, connection, environment.activeTabPath]);
}
