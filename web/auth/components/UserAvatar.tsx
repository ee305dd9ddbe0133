import { useState } from "react";

// A photo in a circle, or the label's first character when there is none or it fails.
export function UserAvatar({ photoUrl, label, size = 32, className }: { photoUrl?: string; label: string; size?: number; className?: string }) {
  const [failedUrl, setFailedUrl] = useState<string | null>(null);
  const initial = (label || "U").charAt(0).toUpperCase();
  const style = { width: size, height: size };
  if (photoUrl && failedUrl !== photoUrl) {
    return (
      <img
        src={photoUrl}
        alt=""
        // The user's photo address is outside input: it learns nothing of where it was shown.
        referrerPolicy="no-referrer"
        loading="lazy"
        style={style}
        className={`shrink-0 rounded-full border border-border object-cover ${className ?? ""}`}
        onError={() => setFailedUrl(photoUrl)}
        data-testid="user-avatar-photo"
      />
    );
  }
  return (
    <span
      aria-hidden
      style={style}
      className={`inline-flex shrink-0 items-center justify-center rounded-full bg-accent text-xs font-medium text-accent-foreground ${className ?? ""}`}
      data-testid="user-avatar-initial"
    >
      {initial}
    </span>
  );
}
