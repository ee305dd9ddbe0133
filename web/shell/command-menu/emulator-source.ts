import { useEffect, useMemo, useState } from "react";
import { useTranslator } from "../../foundation/i18n";
import { fetchFunctionTriggers, fetchPubsubTopics, fetchTaskQueueKeys } from "./emulator-lists";
import type { CommandSourceContext, CommandSourceResult } from "./environment";
import { functionItems, pubsubTopicItems, taskQueueItems, type FunctionTriggerLike } from "./items";

// Functions, topics and queues of the current emulators, fetched each time the
// menu opens and when the connection or its emulators change while it is open.
// A list is only replaced by a fetch, so the last one stays otherwise.
export function useEmulatorListsSource({ isOpen, environment }: CommandSourceContext): CommandSourceResult {
  const t = useTranslator();
  const [functions, setFunctions] = useState<FunctionTriggerLike[]>([]);
  const [topics, setTopics] = useState<string[]>([]);
  const [queues, setQueues] = useState<string[]>([]);
  const { functions: fn, pubsub, tasks } = environment.emulators;
  const { projectId, connectionId } = environment;
  const fnKey = fn ? `${fn.host}:${fn.port}` : "";
  const pubsubKey = pubsub ? `${pubsub.host}:${pubsub.port}` : "";
  const tasksKey = tasks ? `${tasks.host}:${tasks.port}` : "";

  useEffect(() => {
    if (!isOpen) return;
    let cancelled = false;
    if (fn) void fetchFunctionTriggers(fn).then((list) => !cancelled && setFunctions(list));
    if (pubsub) void fetchPubsubTopics(pubsub, projectId).then((list) => !cancelled && setTopics(list));
    if (tasks) void fetchTaskQueueKeys(tasks).then((list) => !cancelled && setQueues(list));
    return () => {
      cancelled = true;
    };
    // Keyed by the addresses, not the objects, which the layout may rebuild each render.
  }, [isOpen, connectionId, projectId, fnKey, pubsubKey, tasksKey]);

  const queueName = environment.queueName;
  return useMemo(
    () => ({
      functions: functionItems(functions, { callFunction: t("commandMenu.actions.callFunction"), publishMessage: t("commandMenu.actions.publishMessage") }),
      pubsub: pubsubTopicItems(topics),
      tasks: taskQueueItems(queues, (key) => (queueName ? queueName(key, projectId) : key)),
    }),
    [functions, topics, queues, t, queueName, projectId],
  );
}
