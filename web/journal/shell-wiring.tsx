import { fillShellSlots, lazyPage } from "../shell/slots";
import { MutationHistoryTrayListener } from "./components/MutationHistoryTrayListener";

// The history page at "/mutations" and, in every window, the listener that opens it.
export function wireJournalIntoShell(): void {
  fillShellSlots({ pages: { mutations: lazyPage(async () => (await import("./components/MutationHistoryPage")).MutationHistoryPage) }, appShellChildren: [MutationHistoryTrayListener] });
}
