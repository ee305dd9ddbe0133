import { Button, cn, Dropdown } from "@heroui/react";
import { ArrowLeft, ArrowRight, ChevronDown, ChevronRight, Database, Plus } from "lucide-react";
import { memo, useEffect, useRef, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { useTranslator } from "../../foundation/i18n";
import { appLog } from "../../foundation/logging";
import { TextPromptDialog } from "../../ui/widgets/overlays";
import { SMALL_BUTTON_CLASS } from "../../ui/widgets/toolbar";
import { useBucketObjectStatus, useStorageBuckets, useStorageFiles } from "../hooks";
import { storageRoute } from "../storage-routes";
import { useStorageBucketsValue } from "../storage-state";

export interface StoragePathBarProps {
  bucket: string;
  canGoBack?: boolean;
  canGoForward?: boolean;
  suffixContent?: ReactNode;
  path: string;
  onGoBack?: () => void;
  onGoForward?: () => void;
  onNavigateToPath?: (path: string) => void;
}

const segmentsOf = (path: string) => path.split("/").filter((s) => s !== "");
const stripped = (text: string) => text.trim().replace(/^\/+|\/+$/g, "");

export const StoragePathBar = memo(function StoragePathBar({ bucket, canGoBack = false, canGoForward = false, suffixContent, path, onGoBack, onGoForward, onNavigateToPath }: StoragePathBarProps) {
  const t = useTranslator();
  const navigate = useNavigate();
  const segments = segmentsOf(path);
  const current = segments.join("/");
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(current);
  const [selectSegment, setSelectSegment] = useState<number | null>(null);
  const input = useRef<HTMLInputElement | null>(null);

  const go = (target: string) => {
    if (onNavigateToPath) onNavigateToPath(target);
    else void navigate(storageRoute(bucket, segmentsOf(target)));
  };
  const startEditing = (segment: number | null) => {
    setText(current);
    setSelectSegment(segment);
    setEditing(true);
  };
  useEffect(() => {
    if (!editing || !input.current) return;
    input.current.focus();
    if (selectSegment === null) input.current.select();
    else {
      const start = segments.slice(0, selectSegment).reduce((sum, s) => sum + s.length + 1, 0);
      input.current.setSelectionRange(start, start + segments[selectSegment].length);
    }
    // Only entering edit mode selects.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editing]);

  const finish = (navigateTo: boolean) => {
    setEditing(false);
    if (navigateTo) go(stripped(text));
    else setText(current);
  };

  return (
    <div className="flex items-center gap-2 border-b border-border px-3 py-1.5" data-testid="storage-path-bar">
      <div className="flex min-w-0 flex-1 cursor-text items-center gap-1 text-sm" onClick={(event) => event.target === event.currentTarget && startEditing(null)}>
        {editing ? (
          <input
            ref={input}
            className="w-full rounded bg-default px-2 py-0.5 font-mono text-sm outline-none"
            placeholder="Enter path (e.g., folder1/subfolder/file)"
            aria-label="Path input"
            data-testid="storage-path-input"
            value={text}
            onChange={(event) => setText(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") finish(true);
              else if (event.key === "Escape") finish(false);
            }}
            onBlur={() => finish(stripped(text) !== current)}
          />
        ) : (
          <>
            <button type="button" data-root="" className={cn(segments.length === 0 ? "font-semibold" : "text-muted")} onClick={() => go("")}>
              Root
            </button>
            {segments.map((segment, i) => (
              <span key={i} className="flex min-w-0 items-center gap-1">
                <ChevronRight size={14} className="shrink-0 text-muted" aria-hidden />
                <button
                  type="button"
                  data-segment=""
                  className={cn("truncate", i === segments.length - 1 && "font-semibold")}
                  onClick={() => (i === segments.length - 1 ? startEditing(i) : go(segments.slice(0, i + 1).join("/")))}
                >
                  {segment}
                </button>
              </span>
            ))}
            <span className="min-w-8 flex-1 self-stretch" onClick={() => startEditing(null)} data-testid="storage-path-bar-space" />
          </>
        )}
      </div>
      <Button isIconOnly size="sm" variant="ghost" aria-label={t("aria.goBack")} isDisabled={!canGoBack} onPress={onGoBack}>
        <ArrowLeft size={16} aria-hidden />
      </Button>
      <Button isIconOnly size="sm" variant="ghost" aria-label={t("aria.goForward")} isDisabled={!canGoForward} onPress={onGoForward}>
        <ArrowRight size={16} aria-hidden />
      </Button>
      <div data-suffix="" onClick={(event) => event.stopPropagation()}>
        {suffixContent}
      </div>
    </div>
  );
});

const CREATE_KEY = "__create-bucket";
const EMPTY_HEADING_KEY = "__empty-heading";

export function BucketSelector({ bucket }: { bucket: string }) {
  const t = useTranslator();
  const navigate = useNavigate();
  const buckets = useStorageBucketsValue();
  useStorageBuckets();
  const root = useStorageFiles({ bucket, path: "" });
  const [open, setOpen] = useState(false);
  const { bucketObjectStatus } = useBucketObjectStatus(open);
  const [prompt, setPrompt] = useState(false);
  const [name, setName] = useState("");
  const [creating, setCreating] = useState(false);
  const label = bucket || root.bucket || buckets[0] || root.defaultBucket || "Root";
  const isEmpty = (b: string) => bucketObjectStatus[b] === false && !(b === bucket && root.files.length > 0);
  const active = buckets.filter((b) => !isEmpty(b));
  const empty = buckets.filter(isEmpty);

  const close = () => {
    setPrompt(false);
    setName("");
  };
  const create = async () => {
    const trimmed = name.trim();
    if (!trimmed) return;
    setCreating(true);
    try {
      const created = await root.createBucket(trimmed);
      close();
      void navigate(storageRoute(created));
    } catch (error) {
      appLog.error("Failed to create bucket:", error);
      window.alert(`${t("storage.failedToCreateBucket")}: ${error instanceof Error && error.message ? error.message : t("common.unknownError")}`);
    } finally {
      setCreating(false);
    }
  };

  const item = (b: string, dim: boolean) => (
    <Dropdown.Item key={b} id={b} textValue={b} className={cn(dim && "opacity-60")} data-testid={`storage-bucket-option-${b}`}>
      <Database size={14} aria-hidden />
      <span className="min-w-0 flex-1 truncate">{b}</span>
    </Dropdown.Item>
  );
  return (
    <>
      <Dropdown isOpen={open} onOpenChange={setOpen}>
        <Button size="sm" variant="secondary" className={SMALL_BUTTON_CLASS} data-testid="storage-bucket-selector">
          <Database size={14} aria-hidden />
          <span className="max-w-56 truncate">{label}</span>
          <ChevronDown size={14} aria-hidden />
        </Button>
        <Dropdown.Popover placement="bottom end">
          <Dropdown.Menu
            aria-label={t("aria.bucketSelection")}
            onAction={(key) => {
              if (key === CREATE_KEY) setPrompt(true);
              else if (key !== EMPTY_HEADING_KEY) void navigate(storageRoute(String(key)));
            }}
          >
            {[
              ...active.map((b) => item(b, false)),
              ...(empty.length > 0
                ? [
                    <Dropdown.Item key={EMPTY_HEADING_KEY} id={EMPTY_HEADING_KEY} textValue={t("storage.emptyBuckets")} isDisabled className="text-xs uppercase text-muted">
                      {t("storage.emptyBuckets")}
                    </Dropdown.Item>,
                    ...empty.map((b) => item(b, true)),
                  ]
                : []),
              <Dropdown.Item key={CREATE_KEY} id={CREATE_KEY} textValue={t("storage.createNewBucket")} data-testid="storage-create-bucket">
                <Plus size={14} aria-hidden />
                {t("storage.createNewBucket")}
              </Dropdown.Item>,
            ]}
          </Dropdown.Menu>
        </Dropdown.Popover>
      </Dropdown>
      <TextPromptDialog
        isOpen={prompt}
        onOpenChange={(isOpen) => !isOpen && close()}
        title={t("storage.createBucket")}
        value={name}
        onChange={setName}
        placeholder={t("storage.bucketName")}
        onSubmit={() => void create()}
        onCancel={close}
        submitLabel={t("common.create")}
        cancelLabel={t("common.cancel")}
        isSubmitDisabled={name.trim() === ""}
        isSubmitPending={creating}
        inputTestId="storage-bucket-name-input"
      />
    </>
  );
}
