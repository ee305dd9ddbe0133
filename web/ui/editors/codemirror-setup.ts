// The CodeMirror pieces both editors are assembled from.
import { closeBrackets, closeBracketsKeymap } from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { bracketMatching, defaultHighlightStyle, foldGutter, foldKeymap, indentOnInput, syntaxHighlighting } from "@codemirror/language";
import { highlightSelectionMatches, searchKeymap } from "@codemirror/search";
import type { Extension } from "@codemirror/state";
import {
  Decoration,
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  ViewPlugin,
  type DecorationSet,
  type ViewUpdate,
} from "@codemirror/view";
import { lineHighlightEntries, type LineHighlightKind, type LineHighlights } from "./language";

export interface SetupOptions {
  lineNumbers: boolean;
  foldGutter: boolean;
  activeLine: boolean;
  closeBrackets: boolean;
  indentOnInput: boolean;
  editable: boolean;
}

export function editorSetup(options: SetupOptions): Extension[] {
  const extensions: Extension[] = [
    highlightSpecialChars(),
    drawSelection(),
    syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
    bracketMatching(),
    highlightSelectionMatches(),
    keymap.of([...defaultKeymap, ...searchKeymap, ...foldKeymap]),
  ];
  if (options.lineNumbers) extensions.push(lineNumbers());
  if (options.foldGutter) extensions.push(foldGutter());
  if (options.activeLine) extensions.push(highlightActiveLine(), highlightActiveLineGutter());
  if (options.closeBrackets) extensions.push(closeBrackets(), keymap.of(closeBracketsKeymap));
  if (options.indentOnInput) extensions.push(indentOnInput());
  if (options.editable) extensions.push(history(), keymap.of(historyKeymap));
  else extensions.push(EditorView.editable.of(false));
  return extensions;
}

export type EditorFontSize = "xs" | "sm";

// A dark theme whose backgrounds stay transparent, so the page's colours show.
export function editorTheme(opts: { fontSize: EditorFontSize; minHeight?: string; maxHeight?: string; fill?: boolean; filled?: boolean; framedGutter?: boolean }): Extension {
  const background = opts.filled ? "var(--color-default, #27272a)" : "transparent";
  return EditorView.theme(
    {
      "&": {
        backgroundColor: background,
        fontSize: opts.fontSize === "xs" ? "0.75rem" : "0.875rem",
        ...(opts.fill ? { height: "100%" } : { minHeight: opts.minHeight ?? "0", maxHeight: opts.maxHeight ?? "none" }),
      },
      ".cm-scroller": { overflow: "auto", fontFamily: "var(--font-mono, ui-monospace, monospace)" },
      ".cm-content": { userSelect: "text" },
      ".cm-gutters": {
        backgroundColor: background,
        border: "none",
        ...(opts.framedGutter ? { borderRight: "1px solid var(--color-border, #3f3f46)" } : {}),
      },
      ".cm-activeLine, .cm-activeLineGutter": { backgroundColor: "transparent" },
      ".cm-line": { transition: "background-color 150ms" },
      ".cm-line-success": { backgroundColor: "rgba(34, 197, 94, 0.12)", boxShadow: "inset 3px 0 0 rgba(34, 197, 94, 0.85)" },
      ".cm-line-danger": { backgroundColor: "rgba(239, 68, 68, 0.12)", boxShadow: "inset 3px 0 0 rgba(239, 68, 68, 0.85)" },
    },
    { dark: true },
  );
}

const LINE_CLASS: Record<LineHighlightKind, Decoration> = {
  success: Decoration.line({ class: "cm-line-success" }),
  danger: Decoration.line({ class: "cm-line-danger" }),
};

export function lineHighlightExtension(map: LineHighlights): Extension {
  const build = (view: EditorView): DecorationSet => {
    const entries = lineHighlightEntries(map, view.state.doc.lines);
    const ranges = [];
    for (const { from, to } of view.visibleRanges) {
      const first = view.state.doc.lineAt(from).number;
      const last = view.state.doc.lineAt(to).number;
      for (let n = first; n <= last; n++) {
        const kind = entries.get(n);
        if (kind) ranges.push(LINE_CLASS[kind].range(view.state.doc.line(n).from));
      }
    }
    return Decoration.set(ranges);
  };
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = build(view);
      }
      update(update: ViewUpdate) {
        if (update.docChanged || update.viewportChanged) this.decorations = build(update.view);
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}
