import { isDesktopShell } from "../../foundation/desktop";
import { invoke } from "../../foundation/native";

// A picture of this window for the drag image. It has to exist before the drag
// starts (a drag image is set synchronously), so it is taken in advance.
let preview: { image: HTMLImageElement; url: string } | null = null;
let capturing = false;

function toBytes(answer: unknown): Uint8Array | null {
  if (answer instanceof Uint8Array) return answer;
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (Array.isArray(answer) && answer.every((n) => typeof n === "number")) return Uint8Array.from(answer as number[]);
  return null;
}

export async function captureWorkspacePreview(): Promise<void> {
  if (!isDesktopShell() || capturing) return;
  capturing = true;
  try {
    const bytes = toBytes(await invoke("capture_workspace_preview"));
    if (!bytes) return;
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: "image/png" }));
    const image = new Image();
    image.src = url;
    try {
      await image.decode();
    } catch {
      URL.revokeObjectURL(url);
      return;
    }
    if (preview) URL.revokeObjectURL(preview.url);
    preview = { image, url };
  } catch {
    // No picture on this platform or this time: the tab itself serves as drag image.
  } finally {
    capturing = false;
  }
}

export function workspacePreviewImage(): HTMLImageElement | null {
  return preview && preview.image.naturalWidth > 0 ? preview.image : null;
}
