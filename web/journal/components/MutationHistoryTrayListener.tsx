import { TRAY_OPEN_MUTATION_HISTORY, useTrayNavigation } from "../../shell/sidebar/nav-events";

/** Moves this window's active tab to the history when the host's menu asks for it. */
export function MutationHistoryTrayListener() {
  useTrayNavigation(TRAY_OPEN_MUTATION_HISTORY, "/mutations");
  return null;
}
