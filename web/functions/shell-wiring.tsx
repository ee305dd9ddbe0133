import { fillShellSlots, lazyPage } from "../shell/slots";
import { parseQueueKey } from "./endpoints";

// The functions, queues and logs pages in the shell's places, and the queue names
// of the command menu's task-queue entries.
export function wireFunctionsIntoShell(): void {
  fillShellSlots({
    pages: {
      functions: lazyPage(async () => (await import("./components/FunctionsPage")).FunctionsPage),
      queues: lazyPage(async () => (await import("./components/QueuesPage")).QueuesPage),
      logs: lazyPage(async () => (await import("./components/LogsPage")).LogsPage),
    },
    commandMenuQueueName: (key, projectId) => parseQueueKey(key, projectId).queueName,
  });
}
