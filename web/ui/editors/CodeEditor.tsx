import { json } from "@codemirror/lang-json";
import type { LanguageSupport } from "@codemirror/language";
import { keymap } from "@codemirror/view";
import { cn } from "@heroui/react";
import { useEffect, useMemo, useState } from "react";
import { editorSetup, editorTheme, lineHighlightExtension, type EditorFontSize } from "./codemirror-setup";
import { describedLanguage, type LineHighlights } from "./language";
import { useEditorView } from "./use-editor-view";

export interface CodeEditorProps {
  value: string;
  language?: string;
  className?: string;
  minHeight?: string;
  maxHeight?: string;
  variant?: "plain" | "framed";
  fontSize?: EditorFontSize;
  lineNumbers?: boolean;
  collapsible?: boolean;
  lineHighlights?: LineHighlights;
  "data-testid"?: string;
}

// Loads a language of the language-data list; stays null until it arrives.
function useLoadedLanguage(language: string): LanguageSupport | null {
  const [loaded, setLoaded] = useState<{ name: string; support: LanguageSupport } | null>(null);
  useEffect(() => {
    if (language === "json" || language === "text") return;
    const description = describedLanguage(language);
    if (!description) return;
    let cancelled = false;
    description.load().then(
      (support) => {
        if (!cancelled) setLoaded({ name: language, support });
      },
      () => {},
    );
    return () => {
      cancelled = true;
    };
  }, [language]);
  return loaded?.name === language ? loaded.support : null;
}

// A read-only viewer with colouring, folding and line highlights.
export function CodeEditor({
  value,
  language = "json",
  className,
  minHeight = "120px",
  maxHeight = "500px",
  variant = "plain",
  fontSize = "sm",
  lineNumbers = false,
  collapsible = true,
  lineHighlights,
  "data-testid": testId,
}: CodeEditorProps) {
  const [parent, setParent] = useState<HTMLDivElement | null>(null);
  const loaded = useLoadedLanguage(language);
  const known = language === "json" || loaded !== null || describedLanguage(language) !== null;
  const foldGutter = collapsible && language !== "text" && known;
  const hasHighlights = lineHighlights !== undefined && Object.keys(lineHighlights).length > 0;

  const extensions = useMemo(
    () => [
      ...editorSetup({ lineNumbers, foldGutter, activeLine: false, closeBrackets: false, indentOnInput: false, editable: false }),
      editorTheme({ fontSize, minHeight, maxHeight, framedGutter: variant === "framed" }),
      ...(language === "json" ? [json()] : []),
      ...(loaded ? [loaded] : []),
      ...(hasHighlights ? [lineHighlightExtension(lineHighlights)] : []),
      keymap.of([]),
    ],
    [lineNumbers, foldGutter, fontSize, minHeight, maxHeight, variant, language, loaded, hasHighlights, lineHighlights],
  );
  useEditorView(parent, extensions, value);
  return (
    <div
      ref={setParent}
      data-testid={testId}
      className={cn("min-w-0 overflow-hidden", variant === "framed" && "rounded-lg border border-border", className)}
    />
  );
}
