// The Storage page's controller: navigation and route resolution, the tree of
// expanded folders, selection, sorting, the context menu, the operations
// started from the table, uploads, downloads, drag and drop and moves.
import { useAtom, useAtomValue } from "jotai";
import { ChevronRight, Copy, Download, ExternalLink, FolderInput, Pencil, Trash2, CopyPlus } from "lucide-react";
import { createElement, useCallback, useEffect, useMemo, useRef, useState, type ChangeEvent, type DragEvent, type MouseEvent } from "react";
import { currentConnectionAtom } from "../connections/connections";
import { useTranslator } from "../foundation/i18n";
import { appLog } from "../foundation/logging";
import { openTab } from "../shell/tabs/tab-store";
import { usePageFilterText } from "../shell/tabs/tab-hooks";
import { externalConsoleAction } from "../ui/helpers/console-urls";
import { externalConsoleMenuItem, openExternalUrlWithToast } from "../ui/helpers/open-external";
import { useContextMenuTrigger, type ContextMenuItem } from "../ui/widgets/context-menu";
import { useShiftClickSelection } from "../ui/widgets/selection";
import { showToast } from "../ui/widgets/toast";
import { autoScrollSpeed, buildTreeItems, dropFolderFor, type FolderContents, isMoveIntoItself, type TreeItem } from "./browser-logic";
import { saveToDownloads } from "./downloads";
import { collectDroppedFiles, type DroppedFile, hasExternalFiles } from "./dropped-files";
import type { useStorageFilesWithSearch } from "./hooks";
import { useExpandedFolders, useSetExpandedFolders } from "./hooks";
import { DEFAULT_CONTENT_TYPE } from "./storage-client";
import type { StorageFile } from "./storage-file";
import { folderPrefix, parentFolderPrefix, storageRoute } from "./storage-routes";
import {
  bucketScopedKey,
  storageCreateFolderRequestAtom,
  storageCurrentPathByBucketAtom,
  storageSortDescriptorAtom,
  storageUploadRequestAtom,
  type StorageSortDescriptor,
} from "./storage-state";
import { type StorageMoveRequest, useStorageMove } from "./use-storage-move";

export type NavigateInStorage = (bucket: string, path: string, options?: { replace?: boolean }) => void;

export interface StorageBrowserInput {
  routeBucket: string;
  currentPath: string;
  normalizedCurrentPath: string;
  navigateInStorage: NavigateInStorage;
  navigationType: "PUSH" | "REPLACE" | "POP";
  storageFiles: ReturnType<typeof useStorageFilesWithSearch>;
  loading: boolean;
}

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : typeof error === "string" && error ? error : fallback);
const segmentsOf = (path: string) => path.split("/").filter((s) => s !== "");
const withoutSlash = (path: string) => path.replace(/\/$/, "");

export function useStorageBrowser({ routeBucket, currentPath, normalizedCurrentPath, navigateInStorage, navigationType, storageFiles, loading }: StorageBrowserInput) {
  const t = useTranslator();
  const connection = useAtomValue(currentConnectionAtom);
  const connectionId = connection?.connectionId ?? "";
  const filterText = usePageFilterText();
  const searching = filterText !== "";
  const [sortDescriptor, setSortDescriptor] = useAtom(storageSortDescriptorAtom);

  const showFailure = useCallback(
    (prefix: string, error: unknown) => window.alert(`${prefix}: ${messageOf(error, t("common.unknownError"))}`),
    [t],
  );

  // ---- the listing and the folders' cached levels
  const { files: shownFiles, fetchFilesFromPath } = storageFiles;
  const listing = useRef<StorageFile[]>(shownFiles);
  if (!searching) listing.current = shownFiles;
  const [folderContents, setFolderContentsState] = useState<FolderContents>(() => new Map());
  const contentsRef = useRef(folderContents);
  const setFolderContents = useCallback((next: FolderContents | ((previous: FolderContents) => FolderContents)) => {
    const value = typeof next === "function" ? next(contentsRef.current) : next;
    contentsRef.current = value;
    setFolderContentsState(value);
  }, []);
  const [loadingFolders, setLoadingFolders] = useState<Set<string>>(() => new Set());
  const expandedList = useExpandedFolders(routeBucket);
  const expanded = useMemo(() => new Set(expandedList), [expandedList]);
  const setExpandedFolders = useSetExpandedFolders();

  const fetchFolder = useCallback(
    async (path: string, failure: string) => {
      setLoadingFolders((previous) => new Set(previous).add(path));
      try {
        const entries = await fetchFilesFromPath(path);
        setFolderContents((previous) => new Map(previous).set(path, entries));
      } catch (error) {
        appLog.error(failure, error);
      } finally {
        setLoadingFolders((previous) => {
          const next = new Set(previous);
          next.delete(path);
          return next;
        });
      }
    },
    [fetchFilesFromPath, setFolderContents],
  );
  const refreshFolder = useCallback(async (path: string) => fetchFolder(folderPrefix(path), "Failed to refresh folder contents:"), [fetchFolder]);
  const refreshIfExpanded = useCallback(
    async (path: string) => {
      const prefix = folderPrefix(path);
      if (prefix !== "" && expanded.has(prefix)) await refreshFolder(prefix);
    },
    [expanded, refreshFolder],
  );

  // A new bucket starts afresh.
  const pendingFile = useRef<string | null>(null);
  const lastResolved = useRef<string | null>(null);
  const folderNavigation = useRef(false);
  useEffect(() => {
    setFolderContents(new Map());
    setLoadingFolders(new Set());
    pendingFile.current = null;
    lastResolved.current = null;
  }, [routeBucket, setFolderContents]);

  // Expanded folders without contents are read (the persisted ones when a bucket opens).
  const canRead = storageFiles.canAccessBucket;
  useEffect(() => {
    if (!canRead) return;
    for (const path of expanded) {
      if (!contentsRef.current.has(path) && !loadingFolders.has(path)) void fetchFolder(path, "Failed to fetch folder contents:");
    }
    // Only a change of the expanded set (or the bucket becoming readable) starts reads.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [expanded, fetchFolder, canRead]);

  const onToggle = useCallback(
    (folder: StorageFile, event?: { altKey?: boolean; metaKey?: boolean; ctrlKey?: boolean }) => {
      if (event && (event.altKey || event.metaKey || event.ctrlKey)) {
        setFolderContents(new Map());
        setExpandedFolders(routeBucket, []);
        return;
      }
      const path = folderPrefix(folder.path);
      if (expanded.has(path)) setExpandedFolders(routeBucket, expandedList.filter((p) => p !== path));
      else {
        setExpandedFolders(routeBucket, [...expandedList, path]);
        void fetchFolder(path, "Failed to fetch folder contents:");
      }
    },
    [expanded, expandedList, fetchFolder, routeBucket, setExpandedFolders, setFolderContents],
  );

  // ---- navigation
  const markFolderNavigation = useCallback(() => {
    folderNavigation.current = true;
  }, []);
  // Browser back and forward open folders; the page's first location (a reload, a restored tab) does not count.
  const firstLocation = useRef(true);
  useEffect(() => {
    if (!firstLocation.current && navigationType === "POP") folderNavigation.current = true;
    firstLocation.current = false;
  }, [navigationType, currentPath]);

  const [storedPaths, setStoredPaths] = useAtom(storageCurrentPathByBucketAtom);
  const memoryKey = bucketScopedKey(connectionId, routeBucket);
  const restoredFor = useRef<string | null>(null);
  useEffect(() => {
    if (!connectionId || !routeBucket) return;
    if (restoredFor.current !== memoryKey) {
      restoredFor.current = memoryKey;
      const stored = (storedPaths[memoryKey] ?? "").trim();
      if (currentPath === "" && stored !== "") {
        folderNavigation.current = true;
        navigateInStorage(routeBucket, stored, { replace: true });
        return;
      }
    }
    if (storedPaths[memoryKey] !== currentPath) setStoredPaths((all) => ({ ...all, [memoryKey]: currentPath }));
    // The stored map is read once per key; writing it must not restart this.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [memoryKey, currentPath]);

  const [drawerFile, setDrawerFile] = useState<StorageFile | null>(null);
  const [isDrawerOpen, setDrawerOpen] = useState(false);
  const openDrawer = useCallback((file: StorageFile) => {
    setDrawerFile(file);
    setDrawerOpen(true);
  }, []);

  // Resolving the route's path: a folder, or a file whose folder opens with the file in the drawer.
  const routeFiles = listing.current;
  useEffect(() => {
    if (currentPath === "") {
      if (folderNavigation.current) {
        folderNavigation.current = false;
        lastResolved.current = "";
      }
      if (pendingFile.current === null) return;
    }
    if (loading) return;
    if (folderNavigation.current) {
      folderNavigation.current = false;
      lastResolved.current = currentPath;
      pendingFile.current = null;
      return;
    }
    const pending = pendingFile.current;
    if (pending !== null && routeFiles.length > 0) {
      if (withoutSlash(currentPath) === withoutSlash(parentFolderPrefix(pending))) {
        const last = segmentsOf(pending).pop();
        const entry = routeFiles.find((f) => f.path === pending) ?? routeFiles.find((f) => f.name === last);
        if (entry && !entry.isFolder) {
          openDrawer(entry);
          pendingFile.current = null;
          lastResolved.current = currentPath;
          return;
        }
      }
    }
    if (currentPath === "" || (lastResolved.current === currentPath && pendingFile.current === null)) return;
    if (routeFiles.some((f) => f.path.startsWith(`${currentPath}/`))) {
      lastResolved.current = currentPath;
      pendingFile.current = null;
      return;
    }
    const segments = segmentsOf(currentPath);
    if (segments.length >= 2 && pendingFile.current === null) {
      pendingFile.current = currentPath;
      navigateInStorage(routeBucket, segments.slice(0, -1).join("/"));
    }
  }, [currentPath, routeFiles, loading, navigateInStorage, openDrawer, routeBucket]);

  const onNavigate = useCallback(
    (path: string, isFolder: boolean, options: { openInNewTab?: boolean } = {}) => {
      if (path.endsWith("/") || isFolder) folderNavigation.current = true;
      if (options.openInNewTab) openTab(storageRoute(routeBucket, segmentsOf(path)));
      else navigateInStorage(routeBucket, path);
    },
    [navigateInStorage, routeBucket],
  );

  // ---- the rows and the selection
  const treeItems: readonly TreeItem[] = useMemo(
    () => buildTreeItems(shownFiles, folderContents, expanded, sortDescriptor as StorageSortDescriptor, searching),
    [shownFiles, folderContents, expanded, sortDescriptor, searching],
  );
  const visiblePaths = useMemo(() => treeItems.map((row) => row.path), [treeItems]);
  const [selectedFiles, setSelectedFiles] = useState<Set<string>>(() => new Set());
  useEffect(() => {
    // Nothing selected, nothing to drop: the page is not drawn again for it after each keystroke.
    if (selectedFiles.size === 0) return;
    setSelectedFiles((previous) => {
      const visible = new Set(visiblePaths);
      const kept = [...previous].filter((p) => visible.has(p));
      return kept.length === previous.size ? previous : new Set(kept);
    });
    // A change of the rows prunes the selection; a change of the selection alone does not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [visiblePaths]);
  const onShiftRangeClick = useShiftClickSelection(visiblePaths, setSelectedFiles);

  const findEntry = useCallback(
    (path: string) => listing.current.find((f) => f.path === path) ?? [...contentsRef.current.values()].flat().find((f) => f.path === path),
    [],
  );

  const handleFileClick = useCallback(
    (row: StorageFile, event: Pick<MouseEvent, "button" | "metaKey" | "ctrlKey">) => {
      const newTab = event.button === 1 || event.metaKey || event.ctrlKey;
      if (event.button === 1 && !row.isFolder) return;
      if (row.isFolder) onNavigate(row.path, true, { openInNewTab: newTab });
      else openDrawer(row);
    },
    [onNavigate, openDrawer],
  );

  // ---- operations
  const [deleteTargets, setDeleteTargets] = useState<StorageFile[] | null>(null);
  const [isDeleting, setIsDeleting] = useState(false);
  const [isUploading, setIsUploading] = useState(false);
  const [isCreateFolderOpen, setCreateFolderOpen] = useState(false);
  const [fileToRename, setFileToRename] = useState<StorageFile | null>(null);
  const [fileToMove, setFileToMove] = useState<StorageFile | null>(null);
  const [pendingMove, setPendingMove] = useState<StorageMoveRequest | null>(null);
  const fileInputRef = useRef<HTMLInputElement | null>(null);

  const clearAfterDelete = () => {
    setDeleteTargets(null);
    setSelectedFiles(new Set());
    setDrawerFile(null);
    setDrawerOpen(false);
  };

  const handleBulkDeleteClick = useCallback(() => {
    const targets = [...selectedFiles].map(findEntry).filter((f): f is StorageFile => f !== undefined);
    if (targets.length > 0) setDeleteTargets(targets);
  }, [selectedFiles, findEntry]);

  const handleDeleteConfirm = async (targets: StorageFile[]) => {
    setIsDeleting(true);
    try {
      if (targets.length > 1) {
        try {
          await storageFiles.deleteFiles(targets.map((f) => f.path));
          for (const parent of new Set(targets.map((f) => parentFolderPrefix(f.path)))) await refreshIfExpanded(parent);
          clearAfterDelete();
        } catch (error) {
          showFailure(t("storage.failedToDeleteFiles"), error);
        }
      } else {
        const [target] = targets;
        try {
          if (target.isFolder) await storageFiles.deleteFolder(target.path);
          else await storageFiles.deleteFile(target.path);
          await refreshIfExpanded(parentFolderPrefix(target.path));
          clearAfterDelete();
        } catch (error) {
          showFailure(t("storage.failedToDeleteFile"), error);
        }
      }
    } finally {
      setIsDeleting(false);
    }
  };

  const handleCreateFolder = async (name: string) => {
    if (name.trim() === "") return;
    try {
      await storageFiles.createFolder(name.trim());
      await refreshIfExpanded(currentPath);
      setCreateFolderOpen(false);
    } catch (error) {
      showFailure(t("storage.failedToCreateFolder"), error);
    }
  };

  const uploadInto = useCallback(
    async (files: readonly (File | DroppedFile)[], targetFolder?: string) => {
      if (files.length === 0 || !storageFiles.canAccessBucket) return;
      setIsUploading(true);
      const target = withoutSlash(targetFolder ?? currentPath);
      try {
        const inputs = files.map((f) => (f instanceof Blob ? { file: f, relativePath: f.name } : f));
        await storageFiles.uploadFiles(inputs, target);
        if (target !== "" && expanded.has(`${target}/`)) await refreshFolder(`${target}/`);
      } catch (error) {
        appLog.error("Failed to upload files:", error);
        showFailure(t("storage.failedToUploadFiles"), error);
      } finally {
        setIsUploading(false);
      }
    },
    [storageFiles, currentPath, expanded, refreshFolder, showFailure, t],
  );

  const handleFileInputChange = (event: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(event.target.files ?? []);
    event.target.value = "";
    void uploadInto(files);
  };

  const downloadFile = useCallback(
    async (file: StorageFile) => {
      try {
        const bytes = await storageFiles.downloadFileBytes(file.path);
        await saveToDownloads(new Blob([bytes], { type: file.contentType || DEFAULT_CONTENT_TYPE }), file.name);
      } catch (error) {
        appLog.error("Failed to download file:", error);
        showFailure(t("storage.failedToDownloadFile"), error);
      }
    },
    [storageFiles, showFailure, t],
  );

  const duplicate = async (file: StorageFile) => {
    try {
      await storageFiles.duplicateFile(file.path);
      await refreshIfExpanded(parentFolderPrefix(file.path));
    } catch (error) {
      showFailure(t("storage.failedToDuplicateFile"), error);
    }
  };

  const copyUrl = async (file: StorageFile) => {
    try {
      const url = storageFiles.getDownloadUrl(file.path, { downloadToken: file.downloadTokens });
      if (!url) throw new Error("Storage not available");
      await navigator.clipboard.writeText(url);
      showToast({ title: t("common.copied"), color: "success" });
    } catch (error) {
      showToast({ title: t("storage.failedToCopyUrl"), description: messageOf(error, t("common.unknownError")), color: "danger" });
    }
  };

  // Requests of the command menu.
  const [uploadRequest, setUploadRequest] = useAtom(storageUploadRequestAtom);
  const [createFolderRequest, setCreateFolderRequest] = useAtom(storageCreateFolderRequestAtom);
  useEffect(() => {
    if (!uploadRequest) return;
    setUploadRequest(null);
    fileInputRef.current?.click();
  }, [uploadRequest, setUploadRequest]);
  useEffect(() => {
    if (!createFolderRequest) return;
    setCreateFolderRequest(null);
    setCreateFolderOpen(true);
  }, [createFolderRequest, setCreateFolderRequest]);

  // ---- moves
  const { executeMove, getCachedFolderListing } = useStorageMove({
    storageFiles,
    listing: listing.current,
    currentPath,
    folderContents,
    setFolderContents,
    refreshFolder,
    expandedFolders: expanded,
    showFailure,
  });
  const kindLabel = (file: StorageFile) => (file.isFolder ? t("storage.folder") : t("storage.file"));
  const moveFailure = (file: StorageFile) => `${t("storage.failedToMove")} ${kindLabel(file)}`;

  const folderEntries = useCallback(
    async (folder: string) => getCachedFolderListing(folder) ?? (await fetchFilesFromPath(withoutSlash(folder))),
    [getCachedFolderListing, fetchFilesFromPath],
  );

  const handleRename = async ({ file, newPath, overwrite }: { file: StorageFile; newName: string; newPath: string; overwrite: boolean }) => {
    await executeMove({
      file,
      newPath,
      sourceFolderPath: parentFolderPrefix(file.path),
      targetFolderPath: parentFolderPrefix(newPath),
      overwrite,
      errorMessage: t("storage.failedToRename"),
    });
    setFileToRename(null);
  };

  const handleMoveToConfirm = async (file: StorageFile, targetFolder: string) => {
    if (isMoveIntoItself(file, targetFolder)) {
      window.alert(t("storage.cannotMoveFolderIntoItself"));
      return;
    }
    try {
      const newPath = `${targetFolder}${file.name}${file.isFolder ? "/" : ""}`;
      const request = { file, newPath, sourceFolderPath: parentFolderPrefix(file.path), targetFolderPath: targetFolder };
      const entries = await folderEntries(targetFolder);
      setFileToMove(null);
      if (entries.some((entry) => entry.name === file.name && entry.path !== file.path)) {
        setPendingMove(request);
        return;
      }
      await executeMove({ ...request, errorMessage: moveFailure(file) });
    } catch (error) {
      appLog.error("Failed to move:", error);
      showFailure(t("storage.failedToMove"), error);
    }
  };

  const renameSiblings = useCallback(async (folder: string) => folderEntries(folderPrefix(folder)), [folderEntries]);
  const listMoveFolders = useCallback(async (path: string) => (storageFiles.canAccessBucket ? fetchFilesFromPath(path) : []), [storageFiles.canAccessBucket, fetchFilesFromPath]);

  // ---- drag and drop
  const [draggedFile, setDraggedFile] = useState<StorageFile | null>(null);
  const [internalDropFolder, setInternalDropFolder] = useState<string | null>(null);
  const [externalDropFolder, setExternalDropFolder] = useState<string | null>(null);
  const [isDraggingOverScreen, setDraggingOverScreen] = useState(false);
  const activeDropFolder = internalDropFolder ?? externalDropFolder;
  const tableScrollContainerRef = useRef<HTMLDivElement | null>(null);
  const scroll = useRef<{ element: HTMLElement | null; speed: number; frame: number | null }>({ element: null, speed: 0, frame: null });
  const stopAutoScroll = useCallback(() => {
    const state = scroll.current;
    state.speed = 0;
    state.element = null;
    if (state.frame !== null) cancelAnimationFrame(state.frame);
    state.frame = null;
  }, []);
  const resetDrag = useCallback(() => {
    stopAutoScroll();
    setDraggedFile(null);
    setInternalDropFolder(null);
    setExternalDropFolder(null);
  }, [stopAutoScroll]);

  useEffect(() => {
    const scrollsVertically = (el: Element) => {
      const style = getComputedStyle(el);
      return ["auto", "scroll", "overlay"].includes(style.overflowY) && el.scrollHeight > el.clientHeight;
    };
    const onDragOver = (event: globalThis.DragEvent) => {
      const container = tableScrollContainerRef.current;
      if (!container) return;
      const box = container.getBoundingClientRect();
      if (event.clientX < box.left || event.clientX > box.right || event.clientY < box.top || event.clientY > box.bottom) {
        stopAutoScroll();
        return;
      }
      const state = scroll.current;
      state.element = scrollsVertically(container) ? container : ([...container.querySelectorAll("*")].find(scrollsVertically) as HTMLElement | undefined) ?? container;
      state.speed = autoScrollSpeed(event.clientY, box.top, box.bottom);
      if (state.speed !== 0 && state.frame === null) {
        const step = () => {
          if (state.speed === 0 || !state.element) {
            state.frame = null;
            return;
          }
          state.element.scrollTop += state.speed;
          state.frame = requestAnimationFrame(step);
        };
        state.frame = requestAnimationFrame(step);
      }
    };
    document.addEventListener("dragover", onDragOver, true);
    return () => {
      document.removeEventListener("dragover", onDragOver, true);
      stopAutoScroll();
    };
  }, [stopAutoScroll]);

  // Files dragged from the desktop anywhere over the window.
  const uploadRef = useRef(uploadInto);
  uploadRef.current = uploadInto;
  useEffect(() => {
    const onOver = (event: globalThis.DragEvent) => {
      if (!hasExternalFiles(event.dataTransfer)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
      setDraggingOverScreen(true);
    };
    const onLeave = (event: globalThis.DragEvent) => {
      const to = event.relatedTarget as Node | null;
      if (to === null || to === document.body || !document.contains(to)) {
        setDraggingOverScreen(false);
        stopAutoScroll();
      }
    };
    const onDrop = (event: globalThis.DragEvent) => {
      if (!hasExternalFiles(event.dataTransfer)) return;
      event.preventDefault();
      setDraggingOverScreen(false);
      stopAutoScroll();
      if (event.dataTransfer) void collectDroppedFiles(event.dataTransfer).then((files) => uploadRef.current(files));
    };
    window.addEventListener("dragover", onOver);
    window.addEventListener("dragleave", onLeave);
    window.addEventListener("drop", onDrop);
    return () => {
      window.removeEventListener("dragover", onOver);
      window.removeEventListener("dragleave", onLeave);
      window.removeEventListener("drop", onDrop);
    };
  }, [stopAutoScroll]);

  const current = folderPrefix(currentPath);
  const dropTargetOf = (event: DragEvent): string => {
    const element = event.target as Element | null;
    if (!element || element.closest("[data-storage-select-column]")) return current;
    const row = element.closest("[data-storage-path]");
    const path = row?.getAttribute("data-storage-path");
    return path ? dropFolderFor(path) : current;
  };

  const onDragStart = (row: StorageFile, event: DragEvent) => {
    setDraggedFile(row);
    event.dataTransfer.effectAllowed = "move";
    event.dataTransfer.setData("text/plain", row.path);
  };
  const onDragOver = (event: DragEvent) => {
    event.stopPropagation();
    const external = hasExternalFiles(event.dataTransfer) && draggedFile === null;
    if (!external && draggedFile === null) return;
    event.preventDefault();
    const target = dropTargetOf(event);
    event.dataTransfer.dropEffect = external ? "copy" : "move";
    if (external) {
      setExternalDropFolder(target);
      setInternalDropFolder(null);
    } else {
      setInternalDropFolder(target);
      setExternalDropFolder(null);
    }
  };
  const onDragLeave = (event: DragEvent) => {
    event.stopPropagation();
    const to = event.relatedTarget as Node | null;
    if (to && event.currentTarget.contains(to)) return;
    stopAutoScroll();
    setInternalDropFolder(null);
    setExternalDropFolder(null);
  };
  const onDrop = async (event: DragEvent) => {
    event.preventDefault();
    event.stopPropagation();
    setDraggingOverScreen(false);
    const target = dropTargetOf(event);
    if (!storageFiles.canAccessBucket) return resetDrag();
    if (draggedFile === null && hasExternalFiles(event.dataTransfer)) {
      const files = await collectDroppedFiles(event.dataTransfer);
      setExternalDropFolder(null);
      if (files.length > 0) await uploadInto(files, target);
      return;
    }
    const file = draggedFile;
    if (file === null) return resetDrag();
    try {
      const newPath = `${target}${file.name}${file.isFolder ? "/" : ""}`;
      if (withoutSlash(newPath) === withoutSlash(file.path) || isMoveIntoItself(file, target)) return;
      const request = { file, newPath, sourceFolderPath: parentFolderPrefix(file.path), targetFolderPath: target };
      const entries = await folderEntries(target);
      const taken = entries.some((e) => e.isFolder === file.isFolder && withoutSlash(e.path) === withoutSlash(newPath));
      if (taken) {
        setPendingMove(request);
        return;
      }
      void executeMove({ ...request, errorMessage: moveFailure(file) });
    } catch (error) {
      appLog.error("Failed to move:", error);
    } finally {
      resetDrag();
    }
  };

  const handleConfirmMove = async () => {
    if (!pendingMove) return;
    await executeMove({ ...pendingMove, overwrite: true, errorMessage: moveFailure(pendingMove.file) });
    setPendingMove(null);
    setInternalDropFolder(null);
    setExternalDropFolder(null);
  };
  const handleMoveOverwriteClose = () => {
    setPendingMove(null);
    setInternalDropFolder(null);
    setExternalDropFolder(null);
  };

  // ---- the context menu
  const trigger = useContextMenuTrigger();
  const getContextMenuHandler = (row: StorageFile) => {
    const icon = (component: typeof Pencil) => createElement(component, { size: 14, "aria-hidden": true });
    const items: ContextMenuItem[] = [];
    if (row.isFolder) items.push({ key: "openInNewTab", label: t("workspaceTabs.openInNewTab"), icon: icon(ExternalLink) });
    items.push({ key: "rename", label: t("storage.rename"), icon: icon(Pencil) }, { key: "moveTo", label: t("storage.moveTo"), icon: icon(FolderInput) });
    if (!row.isFolder) {
      items.push(
        { key: "copyUrl", label: t("storage.copyUrl"), icon: icon(Copy) },
        { key: "download", label: t("storage.downloadFile"), icon: icon(Download) },
        { key: "duplicate", label: t("storage.duplicate"), icon: icon(CopyPlus) },
      );
    }
    const consoleAction = row.isFolder && connection ? externalConsoleAction(connection, "storage", { bucket: routeBucket || storageFiles.defaultBucket, objectPath: row.path, isDirectory: true }) : null;
    if (consoleAction) items.push({ ...externalConsoleMenuItem(consoleAction, t), icon: icon(ChevronRight) });
    items.push({ key: "delete", label: row.isFolder ? t("storage.deleteFolder") : t("storage.deleteFile"), color: "danger", icon: icon(Trash2) });
    return trigger(items, (key) => {
      if (key === "openInNewTab") onNavigate(row.path, true, { openInNewTab: true });
      else if (key === "rename") setFileToRename(row);
      else if (key === "moveTo") setFileToMove(row);
      else if (key === "copyUrl") void copyUrl(row);
      else if (key === "download") void downloadFile(row);
      else if (key === "duplicate") void duplicate(row);
      else if (key === "openExternalConsole" && consoleAction) openExternalUrlWithToast(consoleAction.url, t);
      else if (key === "delete") {
        setSelectedFiles(new Set([row.path]));
        setDeleteTargets([row]);
      }
    });
  };

  const getDownloadUrl = storageFiles.getDownloadUrl;

  return {
    markFolderNavigation,
    isUploading,
    isDeleting,
    fileInputRef,
    selectedFiles,
    setSelectedFiles,
    handleFileInputChange,
    handleBulkDeleteClick,
    onCreateFolderOpen: () => setCreateFolderOpen(true),
    drawerFile,
    isDrawerOpen,
    onDrawerClose: () => setDrawerOpen(false),
    handleFileClick,
    treeItems,
    visiblePaths,
    tableScrollContainerRef,
    selection: { selected: selectedFiles, setSelected: setSelectedFiles, onShiftRangeClick },
    sortDescriptor: sortDescriptor as StorageSortDescriptor,
    setSortDescriptor,
    folders: { expanded, loading: loadingFolders, onToggle, onNavigate },
    dnd: { activeDropFolder, isCurrentFolderDropTarget: activeDropFolder === current, draggedFile, onDragStart, onDragEnd: resetDrag, onDragOver, onDragLeave, onDrop },
    isDraggingOverScreen,
    activeDropFolder,
    searchQuery: filterText,
    getContextMenuHandler,
    getDownloadUrl,
    deleteTargets,
    setDeleteTargets,
    handleDeleteConfirm,
    isCreateFolderOpen,
    onCreateFolderClose: () => setCreateFolderOpen(false),
    handleCreateFolder,
    fileToRename,
    setFileToRename,
    handleRename,
    renameSiblings,
    pendingMove,
    handleMoveOverwriteClose,
    handleConfirmMove,
    fileToMove,
    setFileToMove,
    listMoveFolders,
    handleMoveToConfirm,
    downloadFile,
    normalizedCurrentPath,
  };
}

export type StorageBrowser = ReturnType<typeof useStorageBrowser>;
