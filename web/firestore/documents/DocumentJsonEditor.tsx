import { Button } from "@heroui/react";
import { useSetAtom } from "jotai";
import { Save } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslator } from "../../foundation/i18n";
import { JsonTextEditor } from "../../ui/editors/JsonTextEditor";
import { showToast } from "../../ui/widgets/toast";
import { formatShortcut } from "../../ui/widgets/shortcuts";
import { HintTooltip } from "../../ui/widgets/tooltip";
import { useDocumentData } from "../cache/cache-atoms";
import { useCanWrite } from "../can-write";
import { formatWireJson, lostNonFiniteRefusal, wireValuesEqual } from "../values/wire-logic";
import { updateDocumentAtom } from "../writes/edit-atoms";

/** The text a document shows as: its wire JSON, else its plain text form. */
export function documentJsonText(data: Record<string, unknown> | null): string {
  if (data === null) return "{}";
  try {
    return formatWireJson(data);
  } catch {
    return String(data);
  }
}

export type JsonParse = { ok: true; value: unknown } | { ok: false; error: string };

export function parseJsonText(text: string): JsonParse {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch (error) {
    return { ok: false, error: error instanceof Error && error.message ? error.message : "Invalid JSON" };
  }
}

/**
 * Whether an edited text differs from the document. It is compared with the
 * document as its own text reads back, so a NaN or Infinity that JSON shows as
 * null does not count as an edit.
 */
export function isDirtyJson(parsed: JsonParse, shownText: string): boolean {
  if (!parsed.ok) return false;
  const shown = parseJsonText(shownText);
  return !shown.ok || !wireValuesEqual(parsed.value, shown.value);
}

const failureText = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

/** The open document as JSON text with wire markers; an edited text saves as one whole-document write. */
export function DocumentJsonEditor({ path }: { path: readonly string[] }) {
  const t = useTranslator();
  const data = useDocumentData(path);
  const { canWrite } = useCanWrite();
  const updateDocument = useSetAtom(updateDocumentAtom);
  const formatted = useMemo(() => documentJsonText(data), [data]);
  const [text, setText] = useState(formatted);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const pathText = path.join("/");

  // A change from elsewhere replaces unsaved edits.
  useEffect(() => {
    setText(formatted);
    setError(null);
  }, [pathText, formatted]);

  const parsed = useMemo(() => parseJsonText(text), [text]);
  const dirty = error === null && isDirtyJson(parsed, formatted);

  const onChange = (next: string) => {
    setText(next);
    const result = parseJsonText(next);
    setError(result.ok ? null : result.error);
  };
  const cancel = () => {
    setText(formatted);
    setError(null);
  };
  const save = async () => {
    if (!canWrite || !dirty || !parsed.ok) return;
    const value = parsed.value;
    if (value === null || typeof value !== "object" || Array.isArray(value)) {
      setError("Invalid JSON");
      return;
    }
    // NaN and Infinity read back from JSON as null: those are never written as null.
    const refusal = lostNonFiniteRefusal(data, value);
    if (refusal !== null) {
      setError(refusal);
      return;
    }
    setSaving(true);
    try {
      await updateDocument({ path: [...path], data: value as Record<string, unknown> });
      setError(null);
      showToast({ title: "Document updated", description: "Changes saved successfully", color: "success" });
    } catch (failure) {
      showToast({ title: t("firestore.errorSavingDocument"), description: failureText(failure, t("common.unknownError")), color: "danger" });
    } finally {
      setSaving(false);
    }
  };

  const latest = useRef({ dirty, error, save, cancel });
  latest.current = { dirty, error, save, cancel };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const { dirty: isDirty, error: parseError } = latest.current;
      if (event.key === "Escape" && isDirty) {
        event.preventDefault();
        latest.current.cancel();
      } else if ((event.ctrlKey || event.metaKey) && (event.key === "s" || event.key === "S" || event.key === "Enter") && isDirty && parseError === null) {
        event.preventDefault();
        event.stopPropagation();
        void latest.current.save();
      } else if ((event.ctrlKey || event.metaKey) && (event.key === "s" || event.key === "S")) {
        // Never the browser's own save dialog over the editor.
        event.preventDefault();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  if (data !== null && Object.keys(data).length === 0) {
    return <p className="flex h-full items-center justify-center p-4 text-sm text-muted">{t("common.noData")}</p>;
  }
  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="firestore-json-view">
      {canWrite && (dirty || (error !== null && text !== formatted)) && (
        <div className="flex shrink-0 items-center justify-end gap-2 border-b border-border px-2 py-1" data-testid="firestore-json-save-bar">
          <Button size="sm" variant="ghost" isDisabled={saving} onPress={cancel} data-testid="firestore-json-cancel">
            {t("common.cancel")}
          </Button>
          <HintTooltip label={t("tooltips.save", { shortcut: formatShortcut("mod+S") })}>
            <Button size="sm" variant="primary" isPending={saving} isDisabled={error !== null} onPress={() => void save()} data-testid="firestore-json-save">
              <Save size={14} aria-hidden />
              {t("common.save")}
            </Button>
          </HintTooltip>
        </div>
      )}
      <div className="min-h-0 flex-1">
        <JsonTextEditor value={text} onChange={onChange} error={error ?? undefined} readOnly={!canWrite} lineNumbers fillHeight maxHeight="none" data-testid="firestore-json-editor" />
      </div>
    </div>
  );
}
