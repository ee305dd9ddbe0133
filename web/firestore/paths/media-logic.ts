// Which string values preview as an image or a video, and which of those the
// page may load. A preview fetches on hover: an address from anybody's data
// must not make the window call hosts on the user's network or tell a
// tracker who looked, so plain http is loaded only from the emulator's host.

export type MediaKind = "image" | "video";

const INLINE_IMAGE = /^data:image\/(?:png|jpeg|jpg|gif|webp|svg\+xml);base64,/;
const IMAGE_EXTENSIONS = [".jpg", ".jpeg", ".png", ".gif", ".webp", ".svg", ".bmp", ".ico"];
const VIDEO_EXTENSIONS = [".mp4", ".webm", ".ogg", ".mov", ".avi", ".wmv", ".flv", ".mkv"];

function absoluteUrl(value: string): URL | null {
  try {
    return new URL(value);
  } catch {
    return null;
  }
}

/** The kind of media a text names, by its form alone. */
export function mediaKindOf(value: string): MediaKind | null {
  if (INLINE_IMAGE.test(value)) return "image";
  const url = absoluteUrl(value);
  if (!url) return null;
  const path = url.pathname.toLowerCase();
  if (IMAGE_EXTENSIONS.some((ext) => path.endsWith(ext))) return "image";
  if (VIDEO_EXTENSIONS.some((ext) => path.endsWith(ext))) return "video";
  return null;
}

const sameHost = (a: string, b: string) => a.replace(/^\[|\]$/g, "").toLowerCase() === b.replace(/^\[|\]$/g, "").toLowerCase();

/** Whether the page may load the media: inline images, https, or http on the emulator's own host. */
export function mayLoadMedia(value: string, emulatorHost: string | null): boolean {
  if (INLINE_IMAGE.test(value)) return true;
  const url = absoluteUrl(value);
  if (!url) return false;
  if (url.protocol === "https:") return true;
  return url.protocol === "http:" && emulatorHost !== null && emulatorHost !== "" && sameHost(url.hostname, emulatorHost);
}

/** The preview shown for a value: its kind when it is media the page may load, else none. */
export function previewKindOf(value: string, emulatorHost: string | null): MediaKind | null {
  const kind = mediaKindOf(value);
  return kind && mayLoadMedia(value, emulatorHost) ? kind : null;
}
