import { registerCommandSource } from "../shell/command-menu/environment";
import { fillShellSlots, lazyPage } from "../shell/slots";

// The users page fetches the listing's module with its own, so the listing can start as soon as the
// connection is known rather than after a second round of chunks.
const usersSync = () => import("./users-sync");

export function wireAuthIntoShell(): void {
  fillShellSlots({
    pages: {
      authUsers: lazyPage(async () => {
        void usersSync();
        return (await import("./components/AuthUsersPage")).AuthUsersPage;
      }),
    },
    authAdminEffects: [lazyPage(async () => (await usersSync()).AuthUsersSync)],
  });
  registerCommandSource(async () => (await import("./command-source")).useAuthCommandSource);
}
