import { fillShellSlots } from "../shell/slots";
import { FunctionsPage } from "./components/FunctionsPage";
import { LogsPage } from "./components/LogsPage";
import { QueuesPage } from "./components/QueuesPage";
import { parseQueueKey } from "./endpoints";

// The functions, queues and logs pages in the shell's places, and the queue names
// of the command menu's task-queue entries.
export function wireFunctionsIntoShell(): void {
  fillShellSlots({
    pages: { functions: FunctionsPage, queues: QueuesPage, logs: LogsPage },
    commandMenuQueueName: (key, projectId) => parseQueueKey(key, projectId).queueName,
  });
}
