import { json } from "@codemirror/lang-json";
import { keymap, type EditorView } from "@codemirror/view";
import { cn } from "@heroui/react";
import { Braces } from "lucide-react";
import { useCallback, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslator } from "../../foundation/i18n";
import { HeaderActionButton } from "../widgets/toolbar";
import { editorSetup, editorTheme, type EditorFontSize } from "./codemirror-setup";
import { InsertTimestampButton } from "./InsertTimestampButton";
import { prettifyJson, timestampMarkerText } from "./json-text";
import { useEditorView } from "./use-editor-view";

export interface JsonTextEditorProps {
  value: string;
  onChange?: (text: string) => void;
  error?: ReactNode;
  minHeight?: string;
  maxHeight?: string;
  fillHeight?: boolean;
  showPrettify?: boolean;
  showInsertTimestamp?: boolean;
  label?: ReactNode;
  variant?: "plain" | "framed";
  fontSize?: EditorFontSize;
  lineNumbers?: boolean;
  background?: "transparent" | "filled";
  readOnly?: boolean;
  className?: string;
  "data-testid"?: string;
}

export function JsonTextEditor({
  value,
  onChange,
  error,
  minHeight = "120px",
  maxHeight = "500px",
  fillHeight = false,
  showPrettify = true,
  showInsertTimestamp = true,
  label,
  variant = "plain",
  fontSize = "sm",
  lineNumbers = false,
  background = "transparent",
  readOnly = false,
  className,
  "data-testid": testId,
}: JsonTextEditorProps) {
  const t = useTranslator();
  const [parent, setParent] = useState<HTMLDivElement | null>(null);
  const viewRef = useRef<EditorView | null>(null);
  const latest = useRef({ onChange, readOnly });
  latest.current = { onChange, readOnly };

  const prettify = useCallback(() => {
    const view = viewRef.current;
    if (latest.current.readOnly || !view) return;
    const pretty = prettifyJson(view.state.doc.toString());
    if (pretty !== null) latest.current.onChange?.(pretty);
  }, []);

  const extensions = useMemo(
    () => [
      ...editorSetup({ lineNumbers, foldGutter: true, activeLine: !readOnly, closeBrackets: true, indentOnInput: true, editable: !readOnly }),
      editorTheme({ fontSize, minHeight, maxHeight, fill: fillHeight, filled: background === "filled" }),
      json(),
      ...(!readOnly && showPrettify
        ? [keymap.of([{ key: "Mod-Shift-f", run: () => (prettify(), true), preventDefault: true }])]
        : []),
    ],
    [lineNumbers, readOnly, fontSize, minHeight, maxHeight, fillHeight, background, showPrettify, prettify],
  );
  const view = useEditorView(parent, extensions, value, (text) => {
    if (!latest.current.readOnly) latest.current.onChange?.(text);
  });
  viewRef.current = view;

  const insertTimestamp = (date: Date) => {
    if (readOnly || !view) return;
    // Replaces the selection (or inserts at the cursor) and leaves the cursor after the marker.
    view.dispatch(view.state.replaceSelection(timestampMarkerText(date)));
    view.focus();
  };

  const showButtons = !readOnly && (showPrettify || showInsertTimestamp);
  return (
    <div className={cn("flex min-w-0 flex-col gap-1", fillHeight && "h-full", className)}>
      {label && <span className="text-sm font-medium">{label}</span>}
      <div
        data-testid={testId}
        className={cn(
          "relative min-h-0 min-w-0",
          fillHeight && "flex-1",
          variant === "framed" && "rounded-lg border border-border",
          error ? "ring-2 ring-danger" : undefined,
        )}
      >
        <div ref={setParent} className={cn("min-w-0", fillHeight && "h-full")} />
        {showButtons && (
          <div className="absolute top-2 right-2 z-10 flex gap-1 rounded-md bg-background/60 backdrop-blur-sm [&_button]:size-7 [&_button]:min-w-7">
            {showInsertTimestamp && <InsertTimestampButton onInsert={insertTimestamp} />}
            {showPrettify && (
              <HeaderActionButton label={t("aria.prettifyJson")} icon={<Braces size={14} />} onPress={prettify} keyboardShortcut="mod+shift+F" data-testid="prettify-json-button" />
            )}
          </div>
        )}
      </div>
      {error && <span className="text-xs text-danger">{error}</span>}
    </div>
  );
}
