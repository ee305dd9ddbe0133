import { Button, Drawer as LibraryDrawer, Spinner } from "@heroui/react";
import "../../ui/kit-styles.css";
import { Copy, Download, File as FileIcon } from "lucide-react";
import { memo, useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslator } from "../../foundation/i18n";
import { appLog } from "../../foundation/logging";
import { CodeEditor } from "../../ui/editors/CodeEditor";
import { languageForFile } from "../../ui/editors/language";
import { Drawer, DrawerContent, DrawerOverlay } from "../../ui/widgets/overlays";
import { showToast } from "../../ui/widgets/toast";
import { useStorageFiles } from "../hooks";
import {
  decodeTextPreview,
  formatFileSize,
  formatStorageDate,
  isMediaPreviewType,
  isTextPreviewable,
  looksLikeUtf8Text,
  mediaKindOf,
  PREVIEW_MAX_BYTES,
  PREVIEW_SHOWN_BYTES,
} from "../preview";
import { DOWNLOAD_TOKENS_KEY, type StorageFile } from "../storage-file";

export type TextPreviewState =
  | { status: "idle" | "loading" | "tooLarge" | "unavailable" }
  | { status: "ready"; text: string; truncated: boolean; shownBytes: number };

export function DetailRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="grid grid-cols-[7.5rem_1fr] items-start gap-2 text-sm">
      <span className="text-muted">{label}</span>
      <div className="min-w-0 break-words">{children}</div>
    </div>
  );
}

export function CopyableValue({ value, onCopy, copyLabel, mono = true }: { value: string; onCopy: () => void; copyLabel: string; mono?: boolean }) {
  return (
    <div className="flex items-start gap-1">
      <span className={mono ? "min-w-0 flex-1 break-all rounded bg-default px-1.5 py-0.5 font-mono text-xs" : "min-w-0 flex-1"}>{value}</span>
      <Button isIconOnly size="sm" variant="ghost" aria-label={copyLabel} onPress={onCopy}>
        <Copy size={14} aria-hidden />
      </Button>
    </div>
  );
}

export interface StorageFileDrawerProps {
  bucket: string;
  isOpen: boolean;
  onClose: () => void;
  file: StorageFile | null;
  path: string;
  onDownload: (file: StorageFile) => void;
}

export const StorageFileDrawer = memo(function StorageFileDrawer({ bucket, isOpen, onClose, file, path, onDownload }: StorageFileDrawerProps) {
  const t = useTranslator();
  const storage = useStorageFiles({ bucket, path });
  const { getFileMetadata, downloadFileBytes, getDownloadUrl, getLocation } = storage;
  const [metadata, setMetadata] = useState<StorageFile | null>(null);
  const [metadataLoading, setMetadataLoading] = useState(false);
  const fetched = useRef<{ path: string; updated: string } | null>(null);
  const [preview, setPreview] = useState<TextPreviewState>({ status: "idle" });

  useEffect(() => {
    if (!isOpen) {
      setMetadata(null);
      fetched.current = null;
      setPreview({ status: "idle" });
      return;
    }
    if (!file || file.isFolder) return;
    if (fetched.current?.path === file.path && fetched.current.updated === file.updated) return;
    fetched.current = { path: file.path, updated: file.updated };
    setMetadataLoading(true);
    setMetadata(null);
    setPreview({ status: "idle" });
    const asked = file.path;
    getFileMetadata(asked)
      .then((fresh) => {
        if (fetched.current?.path !== asked) return;
        setMetadata(fresh);
        fetched.current = { path: fresh.path, updated: fresh.updated };
      })
      .catch((error: unknown) => appLog.error("Failed to fetch file metadata:", error))
      .finally(() => {
        if (fetched.current?.path === asked) setMetadataLoading(false);
      });
  }, [isOpen, file?.path, file?.updated, file, getFileMetadata]);

  const shown = metadata ?? file;
  useEffect(() => {
    if (!isOpen || !shown || shown.isFolder || metadataLoading) return;
    if (!isTextPreviewable(shown.name, shown.contentType)) {
      setPreview({ status: "idle" });
      return;
    }
    if (shown.size > PREVIEW_MAX_BYTES) {
      setPreview({ status: "tooLarge" });
      return;
    }
    let live = true;
    setPreview({ status: "loading" });
    downloadFileBytes(shown.path)
      .then((buffer) => {
        if (!live) return;
        const bytes = new Uint8Array(buffer);
        if (!looksLikeUtf8Text(bytes)) setPreview({ status: "unavailable" });
        else setPreview({ status: "ready", ...decodeTextPreview(bytes, PREVIEW_SHOWN_BYTES) });
      })
      .catch((error: unknown) => {
        appLog.error("Failed to load text preview:", error);
        if (live) setPreview({ status: "unavailable" });
      });
    return () => {
      live = false;
    };
  }, [isOpen, shown?.path, shown?.updated, shown?.size, shown?.contentType, shown?.name, metadataLoading, downloadFileBytes]); // eslint-disable-line react-hooks/exhaustive-deps

  if (!file || file.isFolder) return null;
  const entry = shown ?? file;
  const copy = (text: string, title = t("common.error")) =>
    navigator.clipboard
      .writeText(text)
      .then(() => showToast({ title: t("common.copied"), color: "success" }))
      .catch((error: unknown) => {
        appLog.error("Failed to copy:", error);
        showToast({ title, description: error instanceof Error && error.message ? error.message : t("common.unknownError"), color: "danger" });
      });
  const url = getDownloadUrl(entry.path, { downloadToken: entry.downloadTokens });
  const mediaSrc = getDownloadUrl(entry.path, { updated: entry.updated, downloadToken: entry.downloadTokens });
  const custom = Object.entries(entry.customMetadata ?? {}).filter(([key]) => key !== DOWNLOAD_TOKENS_KEY);
  const kind = mediaKindOf(entry.contentType);

  return (
    <Drawer isOpen={isOpen} onOpenChange={(open) => !open && onClose()}>
      <DrawerOverlay>
        <DrawerContent placement="right">
          <LibraryDrawer.Dialog data-testid="storage-file-drawer" aria-label={file.name} className="h-full w-[42rem] max-w-[85vw]">
            <LibraryDrawer.Header className="flex flex-row items-center gap-3">
              <FileIcon size={20} className="shrink-0 text-muted" aria-hidden />
              <div className="min-w-0 flex-1">
                <LibraryDrawer.Heading className="truncate" data-testid="storage-drawer-name">
                  {file.name}
                </LibraryDrawer.Heading>
                <div className="text-xs text-muted" data-testid="storage-drawer-summary">
                  {formatFileSize(entry.size)}
                  {entry.contentType ? ` · ${entry.contentType}` : ""}
                </div>
              </div>
              <Button size="sm" variant="primary" onPress={() => onDownload(entry)} data-testid="storage-drawer-download">
                <Download size={14} aria-hidden />
                {t("storage.downloadFile")}
              </Button>
            </LibraryDrawer.Header>
            <LibraryDrawer.Body className="flex flex-col gap-3 overflow-y-auto">
              {metadataLoading ? (
                <div className="flex flex-1 items-center justify-center">
                  <Spinner size="lg" />
                </div>
              ) : (
                <>
                  {isMediaPreviewType(entry.contentType) && (
                    <div className="flex items-center justify-center rounded border border-border p-2" data-testid="storage-media-preview">
                      {!mediaSrc ? (
                        <span className="text-sm text-muted">{t("storage.previewUnavailable")}</span>
                      ) : kind === "image" ? (
                        <img src={mediaSrc} alt="Preview" className="max-h-80 max-w-full object-contain" />
                      ) : kind === "video" ? (
                        <video src={mediaSrc} controls className="max-h-80 max-w-full">
                          Your browser does not support the video tag.
                        </video>
                      ) : (
                        <audio src={mediaSrc} controls>
                          Your browser does not support the audio tag.
                        </audio>
                      )}
                    </div>
                  )}
                  <DetailRow label={t("storage.fileName")}>
                    <CopyableValue value={entry.name} mono={false} copyLabel={t("storage.copyFileName")} onCopy={() => void copy(file.name)} />
                  </DetailRow>
                  <DetailRow label={t("storage.fileSize")}>{formatFileSize(entry.size)}</DetailRow>
                  <DetailRow label={t("storage.contentType")}>{entry.contentType || "N/A"}</DetailRow>
                  <DetailRow label={t("storage.createdAt")}>{formatStorageDate(entry.timeCreated)}</DetailRow>
                  <DetailRow label={t("storage.updatedAt")}>{formatStorageDate(entry.updated)}</DetailRow>
                  <DetailRow label={t("storage.path")}>
                    <CopyableValue value={getLocation(file.path)} copyLabel={t("storage.copyPath")} onCopy={() => void copy(getLocation(file.path))} />
                  </DetailRow>
                  <DetailRow label={t("storage.downloadUrl")}>
                    {url ? <CopyableValue value={url} copyLabel={t("storage.copyUrl")} onCopy={() => void copy(url, t("storage.failedToCopyUrl"))} /> : t("common.loading")}
                  </DetailRow>
                  {custom.length > 0 && (
                    <div className="flex flex-col gap-2" data-testid="storage-custom-metadata">
                      <h3 className="text-xs font-semibold uppercase text-muted">{t("storage.customMetadata")}</h3>
                      {custom.map(([key, value]) => (
                        <DetailRow key={key} label={key}>
                          {value}
                        </DetailRow>
                      ))}
                    </div>
                  )}
                  {preview.status !== "idle" && (
                    <div className="flex flex-col gap-1" data-testid="storage-text-preview" data-status={preview.status}>
                      {preview.status === "loading" && <Spinner size="sm" />}
                      {preview.status === "tooLarge" && <p className="text-sm text-muted">{t("storage.previewTooLarge", { size: formatFileSize(PREVIEW_MAX_BYTES) })}</p>}
                      {preview.status === "unavailable" && <p className="text-sm text-muted">{t("storage.previewUnavailable")}</p>}
                      {preview.status === "ready" && (
                        <>
                          {preview.truncated && <p className="text-xs text-muted">{t("storage.previewTruncated", { size: formatFileSize(preview.shownBytes) })}</p>}
                          <CodeEditor
                            value={preview.text}
                            language={languageForFile(entry.name, entry.contentType)}
                            variant="framed"
                            fontSize="xs"
                            lineNumbers
                            minHeight="0px"
                            maxHeight="400px"
                            data-testid="storage-text-preview-code"
                          />
                        </>
                      )}
                    </div>
                  )}
                </>
              )}
            </LibraryDrawer.Body>
          </LibraryDrawer.Dialog>
        </DrawerContent>
      </DrawerOverlay>
    </Drawer>
  );
});
