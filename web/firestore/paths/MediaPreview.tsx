import { cn } from "@heroui/react";
import { useAtomValue } from "jotai";
import { useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { currentConnectionAtom, isEmulatorConnection } from "../../connections/connections";
import { previewKindOf, type MediaKind } from "./media-logic";

function PreviewBody({ kind, value }: { kind: MediaKind; value: string }) {
  const [failed, setFailed] = useState(false);
  if (failed) return <pre className="font-mono text-xs break-all whitespace-pre-wrap">{`${value.slice(0, 500)}...`}</pre>;
  if (kind === "image") return <img src={value} alt="Preview" referrerPolicy="no-referrer" className="max-h-64 max-w-full object-contain" onError={() => setFailed(true)} />;
  return (
    <div className="flex flex-col gap-1">
      <video src={value} controls className="max-h-64 max-w-full" onError={() => setFailed(true)} />
      <span className="text-xs text-muted">Video URL</span>
    </div>
  );
}

/** A string value that names an image or a video previews it while the pointer rests on it. */
export function MediaPreview({ value, children, className }: { value: string; children: ReactNode; className?: string }) {
  const connection = useAtomValue(currentConnectionAtom);
  const emulatorHost = isEmulatorConnection(connection) ? connection.ui.host : null;
  const kind = previewKindOf(value, emulatorHost);
  const [position, setPosition] = useState<{ x: number; y: number } | null>(null);
  if (!kind) return <span className={className}>{children}</span>;
  const place = (element: HTMLElement) => {
    const rect = element.getBoundingClientRect();
    setPosition({ x: rect.left + 10, y: rect.top + 10 });
  };
  return (
    <span
      className={cn("cursor-help underline decoration-dotted decoration-[rgba(148,163,184,0.5)]", className)}
      data-media-preview={kind}
      onMouseEnter={(event) => place(event.currentTarget)}
      onMouseMove={(event) => place(event.currentTarget)}
      onMouseLeave={() => setPosition(null)}
    >
      {children}
      {position &&
        createPortal(
          <div
            role="tooltip"
            data-testid="media-preview"
            className="pointer-events-none fixed z-[9999] max-h-[300px] max-w-[400px] overflow-auto rounded-lg border border-border bg-overlay p-3 shadow-lg"
            style={{ left: position.x, top: position.y }}
          >
            <PreviewBody kind={kind} value={value} />
          </div>,
          document.body,
        )}
    </span>
  );
}
