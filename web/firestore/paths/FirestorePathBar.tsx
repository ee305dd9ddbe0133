import { Button } from "@heroui/react";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { Fragment, useEffect, useRef, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { useAtomValue, useSetAtom } from "jotai";
import { currentConnectionAtom, isLiveConnection } from "../../connections/connections";
import { useTranslator } from "../../foundation/i18n";
import { firestoreDataRoute } from "../../shell/routes/route-paths";
import { TextInput } from "../../ui/widgets/inputs";
import { appLog } from "../../foundation/logging";
import { loadLivePathAtom } from "../loading/load-atoms";
import { splitFirestorePath } from "./path-texts";

export interface FirestorePathBarProps {
  databaseId: string;
  path: readonly string[];
  canGoBack?: boolean;
  canGoForward?: boolean;
  onGoBack: () => void;
  onGoForward: () => void;
  actionsContent?: ReactNode;
  prefixContent?: ReactNode;
  /** Runs with the segments each time the bar navigates to a typed path. */
  onNavigatePath?: (segments: string[]) => void;
}

/** Where the selection lands when edit mode opens: one segment, or the whole text. */
export function segmentSelection(path: readonly string[], index: number | null): [number, number] | null {
  if (index === null || index < 0 || index >= path.length) return null;
  const start = path.slice(0, index).reduce((sum, segment) => sum + segment.length + 1, 0);
  return [start, start + path[index].length];
}

const sameSegments = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((segment, i) => segment === b[i]);

export function FirestorePathBar({
  databaseId,
  path,
  canGoBack = false,
  canGoForward = false,
  onGoBack,
  onGoForward,
  actionsContent,
  prefixContent,
  onNavigatePath,
}: FirestorePathBarProps) {
  const t = useTranslator();
  const navigate = useNavigate();
  const joined = path.join("/");
  const [editing, setEditing] = useState<{ segment: number | null } | null>(null);
  const [text, setText] = useState(joined);
  const inputRef = useRef<HTMLInputElement | null>(null);
  const live = isLiveConnection(useAtomValue(currentConnectionAtom));
  const loadLivePath = useSetAtom(loadLivePathAtom);

  useEffect(() => {
    if (!editing) return;
    // The input exists on the next turn of the event loop.
    const timer = setTimeout(() => {
      const input = inputRef.current;
      if (!input) return;
      input.focus();
      const range = segmentSelection(path, editing.segment);
      if (range) input.setSelectionRange(range[0], range[1]);
      else input.select();
    }, 0);
    return () => clearTimeout(timer);
    // Entering edit mode is what moves the focus, not a change of the path meanwhile.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editing]);

  const startEditing = (segment: number | null) => {
    setText(joined);
    setEditing({ segment });
  };
  const goTo = (segments: string[]) => {
    setEditing(null);
    navigate(firestoreDataRoute(databaseId, segments));
    // A live project reads a typed path on demand.
    if (live && segments.length > 0) loadLivePath(segments).catch((error: unknown) => appLog.error("Failed to load path:", error));
    onNavigatePath?.(segments);
  };

  return (
    <div
      className="flex h-9 w-full min-w-0 cursor-text items-center gap-2 border-b border-border px-3 hover:bg-default/40"
      data-testid="firestore-path-bar"
      onClick={(event) => {
        if (editing || (event.target as Element).closest("button")) return;
        startEditing(null);
      }}
    >
      <div className="flex min-w-0 flex-1 items-center gap-1 overflow-hidden">
        {prefixContent !== undefined && prefixContent !== null && (
          <>
            {prefixContent}
            <span className="text-muted">/</span>
          </>
        )}
        {editing ? (
          <TextInput
            ref={inputRef}
            aria-label="Path input"
            placeholder="Enter path (e.g., collection1/document1/collection2)"
            className="h-7 min-w-0 flex-1 font-mono text-sm"
            value={text}
            onChange={(event) => setText(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                goTo(splitFirestorePath(text));
              } else if (event.key === "Escape") {
                event.preventDefault();
                setText(joined);
                setEditing(null);
              }
            }}
            onBlur={() => {
              const segments = splitFirestorePath(text);
              if (sameSegments(segments, path)) setEditing(null);
              else goTo(segments);
            }}
          />
        ) : path.length === 0 ? (
          <span className="text-sm text-muted">Root</span>
        ) : (
          path.map((segment, index) => (
            <Fragment key={index}>
              {index > 0 && <ChevronRight size={14} aria-hidden className="shrink-0 text-muted" />}
              <span
                data-testid={`firestore-path-segment-${index}`}
                className="cursor-pointer truncate rounded px-1 font-mono text-sm hover:bg-default"
                onClick={(event) => {
                  event.stopPropagation();
                  if (index === path.length - 1) startEditing(index);
                  else navigate(firestoreDataRoute(databaseId, path.slice(0, index + 1)));
                }}
              >
                {segment}
              </span>
            </Fragment>
          ))
        )}
      </div>
      <div className="flex shrink-0 items-center gap-1" onClick={(event) => event.stopPropagation()} onMouseDown={(event) => event.stopPropagation()}>
        {actionsContent}
        <Button isIconOnly size="sm" variant="ghost" aria-label={t("aria.goBack")} isDisabled={!canGoBack} onPress={onGoBack}>
          <ChevronLeft size={16} />
        </Button>
        <Button isIconOnly size="sm" variant="ghost" aria-label={t("aria.goForward")} isDisabled={!canGoForward} onPress={onGoForward}>
          <ChevronRight size={16} />
        </Button>
      </div>
    </div>
  );
}
