import { fillShellSlots } from "../shell/slots";
import { MutationHistoryPage } from "./components/MutationHistoryPage";
import { MutationHistoryTrayListener } from "./components/MutationHistoryTrayListener";

// The history page at "/mutations" and, in every window, the listener that opens it.
export function wireJournalIntoShell(): void {
  fillShellSlots({ pages: { mutations: MutationHistoryPage }, appShellChildren: [MutationHistoryTrayListener] });
}
