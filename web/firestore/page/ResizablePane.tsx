import { cn } from "@heroui/react";
import { useEffect, useRef, useState, type ReactNode } from "react";

export const MIN_DRAG_WIDTH = 80;
const RESET_TRANSITION = "width 200ms ease-out";
const RESET_TRANSITION_MS = 200;

export interface ResizablePaneProps {
  children?: ReactNode;
  width?: number;
  defaultWidth?: number;
  onResize?: (width: number) => void;
  onReset?: () => void;
  pathKey: string;
  showRightBorder?: boolean;
  onMount?: (element: HTMLDivElement | null) => void;
}

/** A pane of the data page with a drag handle on its right edge; a double-click on the handle resets its width. */
export function ResizablePane({ children, width, defaultWidth, onResize, onReset, pathKey, showRightBorder = true, onMount }: ResizablePaneProps) {
  const element = useRef<HTMLDivElement | null>(null);
  const [dragging, setDragging] = useState(false);
  const cleanup = useRef<(() => void) | null>(null);
  const latest = useRef({ onResize, onReset, defaultWidth });
  latest.current = { onResize, onReset, defaultWidth };

  useEffect(() => {
    onMount?.(element.current);
    return () => cleanup.current?.();
    // Once per mount.
  }, []);

  const onMouseDown = (event: React.MouseEvent) => {
    if (event.button !== 0 || !element.current) return;
    event.preventDefault();
    const pane = element.current;
    const startX = event.clientX;
    const startWidth = pane.getBoundingClientRect().width;
    const body = document.body.style;
    const saved = { cursor: body.cursor, userSelect: body.userSelect };
    body.cursor = "col-resize";
    body.userSelect = "none";
    pane.style.transition = "none";
    setDragging(true);
    const onMove = (e: MouseEvent) => {
      pane.style.width = `${Math.max(MIN_DRAG_WIDTH, startWidth + e.clientX - startX)}px`;
    };
    const stop = () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
      body.cursor = saved.cursor;
      body.userSelect = saved.userSelect;
      cleanup.current = null;
    };
    const onUp = () => {
      stop();
      setDragging(false);
      latest.current.onResize?.(pane.getBoundingClientRect().width);
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    cleanup.current = stop;
  };

  const onDoubleClick = () => {
    const pane = element.current;
    if (!pane) return;
    pane.style.transition = RESET_TRANSITION;
    const timer = setTimeout(() => {
      pane.style.transition = "none";
      cleanup.current = null;
    }, RESET_TRANSITION_MS);
    cleanup.current = () => clearTimeout(timer);
    const { onReset: reset, onResize: resize, defaultWidth: fallback } = latest.current;
    if (reset) reset();
    else if (resize && fallback !== undefined) resize(fallback);
  };

  return (
    <div
      ref={element}
      data-pane-slot={pathKey}
      className={cn("relative flex h-full min-w-0 shrink-0 grow-0 flex-col overflow-x-hidden overflow-y-auto", showRightBorder && "border-r border-border")}
      style={{ width: width ?? defaultWidth ?? 0, transition: "none" }}
    >
      {children}
      {onResize && (
        <div
          role="separator"
          aria-orientation="vertical"
          data-testid={`resize-handle-${pathKey}`}
          onMouseDown={onMouseDown}
          onDoubleClick={onDoubleClick}
          className={cn("absolute top-0 right-0 z-20 h-full w-px cursor-col-resize hover:bg-accent", dragging && "bg-accent")}
        />
      )}
    </div>
  );
}
