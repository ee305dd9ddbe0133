import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { useEffect, useRef, useState } from "react";

// Hosts one EditorView in `parent`. The view is rebuilt when `extensions`
// changes (callers memoise them); a new `value` replaces the document in place.
export function useEditorView(
  parent: HTMLElement | null,
  extensions: Extension[],
  value: string,
  onDocChange?: (text: string) => void,
): EditorView | null {
  const [view, setView] = useState<EditorView | null>(null);
  const latestValue = useRef(value);
  latestValue.current = value;
  const latestOnChange = useRef(onDocChange);
  latestOnChange.current = onDocChange;

  useEffect(() => {
    if (!parent) return;
    const created = new EditorView({
      parent,
      doc: latestValue.current,
      extensions: [
        ...extensions,
        EditorView.updateListener.of((update) => {
          if (update.docChanged) latestOnChange.current?.(update.state.doc.toString());
        }),
      ],
    });
    setView(created);
    return () => {
      created.destroy();
      setView(null);
    };
  }, [parent, extensions]);

  useEffect(() => {
    if (!view) return;
    const current = view.state.doc.toString();
    if (current === value) return;
    // Outside changes (the caller's own state) must not echo back as edits.
    const onChange = latestOnChange.current;
    latestOnChange.current = undefined;
    view.dispatch({ changes: { from: 0, to: current.length, insert: value } });
    latestOnChange.current = onChange;
  }, [view, value]);

  return view;
}
