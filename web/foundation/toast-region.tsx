import { Toast } from "@heroui/react";

/** Where queued toasts show; the window loads it once its first frame is painted. */
export function ToastRegion() {
  return <Toast.Provider />;
}
