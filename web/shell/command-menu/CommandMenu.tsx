import { Modal as LibraryModal } from "@heroui/react";
import "../../ui/kit-styles.css";
import { Command } from "cmdk";
import { useAtom } from "jotai";
import { Code, Database, Folder, MessageSquare, Shield, SquareCheck, Zap, Clock, type LucideIcon } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { useTranslator } from "../../foundation/i18n";
import { completeCommandPath, isSearchableQuery, parseCategoryQuery, type CommandCategory } from "../../ui/search/command-search";
import { Modal, ModalBackdrop } from "../../ui/widgets/overlays";
import { useEmulatorListsSource } from "./emulator-source";
import {
  commandMenuRecentItemsAtom,
  registeredCommandSources,
  useCommandMenuEnvironment,
  useCommandMenuOpen,
  type CommandMenuEnvironment,
  type CommandSourceResult,
} from "./environment";
import { buildCommandMenu, currentCategoryOf, EMPTY_SOURCES, recordRecentItem, type CommandItem, type CommandSources } from "./items";

const CATEGORY_ICON: Record<CommandCategory, LucideIcon> = {
  auth: Shield,
  firestore: Database,
  functions: Code,
  pubsub: MessageSquare,
  storage: Folder,
  tasks: SquareCheck,
};

const FLASH_MS = 2000;

function mergeSourceResults(results: readonly CommandSourceResult[]): { sources: CommandSources; searching: boolean } {
  const merged: CommandSources = { ...EMPTY_SOURCES };
  let searching = false;
  const lists = ["auth", "firestoreCollections", "firestoreDocuments", "storageFolders", "storageFiles", "functions", "pubsub", "tasks", "actions"] as const;
  for (const result of results) {
    for (const key of lists) if (result[key]) merged[key] = [...merged[key], ...(result[key] as CommandItem[])];
    merged.firestorePathJump ??= result.firestorePathJump ?? null;
    searching ||= result.searching === true;
  }
  return { sources: merged, searching };
}

export function CommandMenu({ onClose }: { onClose: () => void }) {
  const environment = useCommandMenuEnvironment();
  const isOpen = useCommandMenuOpen();
  if (!environment) return null;
  return <CommandMenuDialog isOpen={isOpen} onClose={onClose} environment={environment} />;
}

function CommandMenuDialog({ isOpen, onClose, environment }: { isOpen: boolean; onClose: () => void; environment: CommandMenuEnvironment }) {
  const t = useTranslator();
  const [input, setInput] = useState("");
  const [selectedId, setSelectedId] = useState("");
  const [flashId, setFlashId] = useState<string | null>(null);
  const [recentEntries, setRecentEntries] = useAtom(commandMenuRecentItemsAtom);
  const modifierHeld = useRef(false);

  const parsed = parseCategoryQuery(input);
  const query = parsed.query;
  const category = parsed.isFilterApplied ? parsed.category : null;
  const context = { isOpen, query, category, isSearchable: isSearchableQuery(query), environment };
  const results = [useEmulatorListsSource(context), ...registeredCommandSources().map((useSource) => useSource(context))];
  const { sources, searching } = mergeSourceResults(results);
  const emulatorFlags = { pubsub: environment.emulators.pubsub !== undefined, tasks: environment.emulators.tasks !== undefined };
  const currentCategory = currentCategoryOf(environment.activeTabPath, emulatorFlags);
  const menu = buildCommandMenu(sources, { query, category, currentCategory, recent: recentEntries });
  const sections = [
    ...(menu.actions.length > 0 ? [{ key: "actions", heading: t("common.actions"), icon: Zap, items: menu.actions }] : []),
    ...(menu.recent.length > 0 ? [{ key: "recent", heading: t("commandMenu.recent"), icon: Clock, items: menu.recent }] : []),
    ...menu.groups.map((g) => ({
      key: g.category,
      heading: `${t(`commandMenu.categories.${g.category}`)}${g.category === currentCategory ? " (current)" : ""}`,
      icon: CATEGORY_ICON[g.category],
      items: g.items,
    })),
  ];
  const allItems = sections.flatMap((s) => s.items);
  const itemIds = allItems.map((i) => i.id).join("\n");
  const selected = allItems.find((i) => i.id === selectedId) ?? allItems[0];

  // Keep the selection on an item that is shown (keyed by the ids, not the lists).
  useEffect(() => {
    if (!allItems.some((i) => i.id === selectedId)) setSelectedId(allItems[0]?.id ?? "");
  }, [itemIds]);

  useEffect(() => {
    if (flashId === null) return;
    const timer = setTimeout(() => setFlashId(null), FLASH_MS);
    return () => clearTimeout(timer);
  }, [flashId]);

  const completion =
    query !== "" && (category === "firestore" || category === "storage") && selected?.completionPath
      ? completeCommandPath(category, query, selected.completionPath, selected.completionContainerIndices)
      : null;
  const ghost = completion && completion.searchValue.startsWith(input) ? completion.searchValue.slice(input.length) : "";

  const close = () => {
    modifierHeld.current = false;
    onClose();
  };

  const choose = (item: CommandItem) => {
    setRecentEntries((prev) => recordRecentItem(prev, item, Date.now()));
    const inNewTab = modifierHeld.current;
    try {
      item.action((path) => (inNewTab ? environment.openTab(path) : environment.navigateActiveTab(path)));
      if (item.flash) setFlashId(item.id);
    } finally {
      modifierHeld.current = false;
    }
    close();
  };

  const noteModifier = (event: ReactKeyboardEvent | ReactPointerEvent) => {
    modifierHeld.current = event.metaKey || event.ctrlKey;
  };

  const emptyText =
    query !== "" && searching ? "Searching storage..." : query !== "" || category !== null ? t("commandMenu.noResults") : t("commandMenu.search");

  return (
    <Modal isOpen={isOpen} onOpenChange={(open) => !open && close()}>
      <ModalBackdrop>
        <LibraryModal.Container size="lg" placement="top">
          <LibraryModal.Dialog className="p-0" aria-label={t("commandMenu.search")}>
            <Command shouldFilter={false} label={t("commandMenu.search")} value={selected?.id ?? ""} onValueChange={setSelectedId}>
              <div className="relative">
                <Command.Input
                  autoFocus
                  value={input}
                  onValueChange={setInput}
                  placeholder={t("commandMenu.search")}
                  data-testid="command-menu-input"
                  className="h-12 w-full border-0 bg-transparent px-4 text-lg outline-none"
                  onKeyUp={noteModifier}
                  onKeyDown={(event) => {
                    noteModifier(event);
                    if (event.key === "Escape") {
                      event.preventDefault();
                      close();
                    } else if (event.key === "Tab" && completion) {
                      event.preventDefault();
                      setInput(completion.searchValue);
                    }
                  }}
                />
                {ghost !== "" && (
                  <div aria-hidden className="pointer-events-none absolute inset-0 flex h-12 items-center overflow-hidden px-4 text-lg whitespace-pre">
                    <span className="invisible">{input}</span>
                    <span className="text-muted" data-testid="command-menu-ghost">
                      {ghost}
                    </span>
                  </div>
                )}
              </div>
              <Command.Separator className="h-px bg-border" alwaysRender />
              <Command.List className="max-h-[400px] overflow-y-auto">
                <Command.Empty className="px-4 py-3 text-sm text-muted">{emptyText}</Command.Empty>
                {sections.map((section) => (
                  <Command.Group
                    key={section.key}
                    heading={
                      <span className="flex items-center gap-1.5">
                        <section.icon size={14} aria-hidden />
                        {section.heading}
                      </span>
                    }
                  >
                    {section.items.map((item) => {
                      const Icon = CATEGORY_ICON[item.category];
                      return (
                        <Command.Item
                          key={`${section.key}:${item.id}`}
                          value={item.id}
                          onSelect={() => choose(item)}
                          onPointerDown={noteModifier}
                          data-testid={`command-item-${item.id}`}
                          className={`flex cursor-pointer items-center gap-3 px-4 py-3 data-[selected=true]:bg-default ${flashId === item.id ? "animate-pulse bg-accent/20" : ""}`}
                        >
                          <Icon size={16} aria-hidden className="shrink-0" />
                          <div className="min-w-0">
                            <div className="truncate">{item.label}</div>
                            <div className="truncate font-mono text-xs text-muted">
                              {`@${item.category}${item.path.length > 0 ? ` · ${item.path.join(" / ")}` : ""}`}
                            </div>
                          </div>
                        </Command.Item>
                      );
                    })}
                  </Command.Group>
                ))}
              </Command.List>
            </Command>
          </LibraryModal.Dialog>
        </LibraryModal.Container>
      </ModalBackdrop>
    </Modal>
  );
}

