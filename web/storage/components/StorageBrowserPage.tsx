import { Button, Spinner } from "@heroui/react";
import { useAtomValue } from "jotai";
import { FolderPlus, Trash2, Upload } from "lucide-react";
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import { Navigate, useNavigate, useNavigationType, useParams } from "react-router";
import { currentConnectionAtom } from "../../connections/connections";
import { useFirebaseClients } from "../../connections/firebase-clients";
import { useTranslator } from "../../foundation/i18n";
import { useIsStorageLoading } from "../../foundation/storage/nativeStoreAtom";
import { routePrefixMatcher, useSectionHistory } from "../../ui/helpers/section-history";
import { PageContainer } from "../../ui/widgets/PageContainer";
import { HeaderActionButton, HeaderActionsPortal, ToolbarCountButton } from "../../ui/widgets/toolbar";
import { HintTooltip } from "../../ui/widgets/tooltip";
import { useStorageBuckets, useStorageConnection, useStorageFilesWithSearch } from "../hooks";
import { folderPrefix, safeDecode, splitStoragePath, storageRedirectTarget, storageRoute } from "../storage-routes";
import type { StorageFile } from "../storage-file";
import { lastBucketAtom, useStorageLoading } from "../storage-state";
import { type StorageBrowser, useStorageBrowser } from "../use-storage-browser";
import { StorageDialogs } from "./StorageDialogs";
import { StorageFileDrawer } from "./StorageFileDrawer";
import { StorageFilesTable } from "./StorageFilesTable";
import { BucketSelector, StoragePathBar } from "./StoragePathBar";

const storageSection = routePrefixMatcher("/storage");

function CenteredMessage({ children, testId }: { children: React.ReactNode; testId: string }) {
  return (
    <PageContainer className="items-center justify-center gap-2 p-8 text-center text-sm text-muted" data-testid={testId}>
      {children}
    </PageContainer>
  );
}

// The header's buttons. Like the path bar, the dialogs and the drawer, they are drawn again when
// what they show changes, not on each keystroke of a search; their actions reach the page's latest handlers.
const StorageHeaderActions = memo(function StorageHeaderActions({
  selectedCount,
  isDeleting,
  isUploading,
  actions,
}: {
  selectedCount: number;
  isDeleting: boolean;
  isUploading: boolean;
  actions: RefObject<StorageBrowser>;
}) {
  const t = useTranslator();
  const upload = useCallback(() => actions.current.fileInputRef.current?.click(), [actions]);
  const createFolder = useCallback(() => actions.current.onCreateFolderOpen(), [actions]);
  const deleteSelected = useCallback(() => actions.current.handleBulkDeleteClick(), [actions]);
  return (
    <HeaderActionsPortal>
      {selectedCount > 0 && (
        <ToolbarCountButton icon={<Trash2 size={16} aria-hidden />} label={t("common.delete")} count={selectedCount} onPress={deleteSelected} isPending={isDeleting} />
      )}
      {isUploading ? (
        <HintTooltip label={t("storage.uploadFile")}>
          <Button isIconOnly size="sm" variant="ghost" isPending aria-label={t("storage.uploadFile")} data-testid="storage-upload-button" />
        </HintTooltip>
      ) : (
        <HeaderActionButton label={t("storage.uploadFile")} icon={<Upload size={16} aria-hidden />} onPress={upload} data-testid="storage-upload-button" />
      )}
      <HeaderActionButton label={t("storage.newFolder")} icon={<FolderPlus size={16} aria-hidden />} onPress={createFolder} data-testid="storage-create-folder-button" />
    </HeaderActionsPortal>
  );
});

export function StorageBrowserPage() {
  const t = useTranslator();
  const storeLoading = useIsStorageLoading();
  const { config } = useStorageConnection();
  // Another connection has other buckets: start again at "/storage", before the next paint. The
  // route still names the left connection's bucket and folder, so nothing below may read it meanwhile
  // (the folder would be remembered and listed for the new connection). The check lives here because
  // the browser below is unmounted while the new connection's Storage is being found.
  const connectionId = useAtomValue(currentConnectionAtom)?.connectionId ?? "";
  const [pageConnectionId] = useState(connectionId);
  const leavingConnection = connectionId !== pageConnectionId;
  const navigate = useNavigate();
  useLayoutEffect(() => {
    if (leavingConnection) void navigate("/storage", { replace: true });
  }, [leavingConnection, navigate]);
  if (leavingConnection) return null;
  if (storeLoading) {
    return (
      <CenteredMessage testId="storage-loading">
        <Spinner size="lg" />
        {t("storage.loadingStorage")}
      </CenteredMessage>
    );
  }
  // Without a Storage emulator the bucket list would never come: say so.
  if (!config) return <CenteredMessage testId="storage-not-available">{t("storage.notAvailable")}</CenteredMessage>;
  return <StorageBrowserView />;
}

function StorageBrowserView() {
  const t = useTranslator();
  const params = useParams();
  const routeBucket = safeDecode(params.bucket ?? "");
  const pathParts = useMemo(() => splitStoragePath(params["*"] ?? ""), [params]);
  const currentPath = pathParts.join("/");
  const normalizedCurrentPath = folderPrefix(currentPath);
  const navigate = useNavigate();
  const navigationType = useNavigationType();
  const navigateInStorage = useCallback(
    (bucket: string, path: string, options: { replace?: boolean } = {}) => void navigate(storageRoute(bucket, path.split("/").filter((s) => s !== "")), { replace: options.replace }),
    [navigate],
  );
  const storageFiles = useStorageFilesWithSearch({ bucket: routeBucket, path: currentPath });
  const loading = useStorageLoading();
  const lastBucket = useAtomValue(lastBucketAtom);
  const { projectId } = useFirebaseClients();
  const history = useSectionHistory(storageSection);
  const browser = useStorageBrowser({ routeBucket, currentPath, normalizedCurrentPath, navigateInStorage, navigationType, storageFiles, loading });
  const actions = useRef(browser);
  actions.current = browser;
  const { goBack, goForward } = history;
  const { markFolderNavigation } = browser;
  const onGoBack = useCallback(() => goBack(markFolderNavigation), [goBack, markFolderNavigation]);
  const onGoForward = useCallback(() => goForward(markFolderNavigation), [goForward, markFolderNavigation]);
  const onNavigateToPath = useCallback(
    (path: string) => {
      markFolderNavigation();
      navigateInStorage(routeBucket, path);
    },
    [markFolderNavigation, navigateInStorage, routeBucket],
  );
  const bucketSelector = useMemo(() => <BucketSelector bucket={routeBucket} />, [routeBucket]);
  const closeDrawer = useCallback(() => actions.current.onDrawerClose(), []);
  const download = useCallback((file: StorageFile) => void actions.current.downloadFile(file), []);

  const { buckets } = useStorageBuckets();
  const { bucketsResolved, isBucketsLoading } = storageFiles;
  if (bucketsResolved && !isBucketsLoading) {
    const target = storageRedirectTarget(buckets, routeBucket, { lastBucket, projectId: projectId ?? null });
    if (target) return <Navigate to={target} replace />;
    if (buckets.length === 0) return <CenteredMessage testId="storage-no-buckets">{t("storage.noBuckets")}</CenteredMessage>;
  }

  return (
    <PageContainer className="overflow-hidden" data-testid="storage-page">
      <StorageHeaderActions selectedCount={browser.selectedFiles.size} isDeleting={browser.isDeleting} isUploading={browser.isUploading} actions={actions} />
      <input ref={browser.fileInputRef} type="file" multiple hidden onChange={browser.handleFileInputChange} data-testid="storage-file-input" />
      <StoragePathBar
        bucket={routeBucket}
        path={currentPath}
        canGoBack={history.canGoBack}
        canGoForward={history.canGoForward}
        onGoBack={onGoBack}
        onGoForward={onGoForward}
        onNavigateToPath={onNavigateToPath}
        suffixContent={bucketSelector}
      />
      <StorageFilesTable
        treeItems={browser.treeItems}
        paths={browser.visiblePaths}
        loading={loading}
        searchQuery={browser.searchQuery}
        tableScrollContainerRef={browser.tableScrollContainerRef}
        selection={browser.selection}
        sort={{ descriptor: browser.sortDescriptor, onChange: browser.setSortDescriptor }}
        folders={browser.folders}
        dnd={browser.dnd}
        getDownloadUrl={browser.getDownloadUrl}
        onFileClick={browser.handleFileClick}
        getContextMenuHandler={browser.getContextMenuHandler}
      />
      {browser.isDraggingOverScreen && browser.activeDropFolder === null && <div className="pointer-events-none fixed inset-0 z-50 bg-accent/10" data-testid="storage-window-drop-overlay" />}
      <StorageDialogs
        bucketName={routeBucket || storageFiles.defaultBucket || "Root"}
        deleteTargets={browser.deleteTargets}
        isCreateFolderOpen={browser.isCreateFolderOpen}
        fileToRename={browser.fileToRename}
        renameSiblings={browser.renameSiblings}
        pendingMove={browser.pendingMove}
        fileToMove={browser.fileToMove}
        listMoveFolders={browser.listMoveFolders}
        actions={actions}
      />
      <StorageFileDrawer bucket={routeBucket} path={currentPath} isOpen={browser.isDrawerOpen} onClose={closeDrawer} file={browser.drawerFile} onDownload={download} />
    </PageContainer>
  );
}
