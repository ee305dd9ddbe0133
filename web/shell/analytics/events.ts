// Every usage event the application sends, with its own properties. Names and
// property keys are snake_case; yes/no values travel as the texts "true"/"false".
export interface UsageEvents {
  app_open: Record<string, never>;
  command_menu_open: Record<string, never>;
  firestore_self_heal_collection_ids_mismatch: { mismatch_count: number; added_count: number; removed_count: number };
  firestore_self_heal_document_mismatch: Record<string, never>;
  firestore_document_edit: Record<string, never>;
  firestore_collection_create: { collection_name: string };
  firestore_document_create: { document_count: number; is_new_collection: "true" | "false" };
  firestore_document_delete: { document_count: number };
  auth_user_create: { user_count: number };
  auth_user_edit: Record<string, never>;
  auth_user_delete: { user_count: number };
  storage_file_upload: { file_count: number };
  storage_file_delete: Record<string, never>;
  function_call: { function_name: string; is_callable: "true" | "false" };
  queue_message_push: { queue_type: "pubsub" | "taskqueue" };
}

export type UsageEventName = keyof UsageEvents;

export type EventProperties = Record<string, string | number>;

export const yesNo = (value: boolean): "true" | "false" => (value ? "true" : "false");
