import { registerCommandSource } from "../shell/command-menu/environment";
import { fillShellSlots, lazyPage } from "../shell/slots";

export function wireAuthIntoShell(): void {
  fillShellSlots({ pages: { authUsers: lazyPage(async () => (await import("./components/AuthUsersPage")).AuthUsersPage) }, authAdminEffects: [lazyPage(async () => (await import("./users-sync")).AuthUsersSync)] });
  registerCommandSource(async () => (await import("./command-source")).useAuthCommandSource);
}
