import { Tabs } from "@heroui/react";
import "../../ui/kit-styles.css";
import { useAtom } from "jotai";
import { Braces, ListTree, Table2 } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslator } from "../../foundation/i18n";
import { firestoreViewModeAtom } from "../cache/cache-atoms";

export type FirestoreViewMode = "tree" | "json" | "table";
export const VIEW_MODES: readonly FirestoreViewMode[] = ["tree", "json", "table"];
const NARROW_WINDOW_PX = 900;

export const viewModeOf = (stored: unknown): FirestoreViewMode => (VIEW_MODES.includes(stored as FirestoreViewMode) ? (stored as FirestoreViewMode) : "tree");

function useNarrowWindow(): boolean {
  const [narrow, setNarrow] = useState(() => window.innerWidth < NARROW_WINDOW_PX);
  useEffect(() => {
    const onResize = () => setNarrow(window.innerWidth < NARROW_WINDOW_PX);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return narrow;
}

const ICONS = { tree: ListTree, json: Braces, table: Table2 } as const;

/** Tree, JSON or table: how documents are shown. */
export function ViewModeSwitch() {
  const t = useTranslator();
  const [stored, setMode] = useAtom(firestoreViewModeAtom);
  const narrow = useNarrowWindow();
  const mode = viewModeOf(stored);
  return (
    <Tabs variant="secondary" selectedKey={mode} onSelectionChange={(key) => setMode(String(key) as FirestoreViewMode)}>
      <Tabs.ListContainer>
        <Tabs.List aria-label={t("aria.viewMode")}>
          {VIEW_MODES.map((id) => {
            const Icon = ICONS[id];
            const label = t(`firestore.${id}`);
            return (
              <Tabs.Tab key={id} id={id} data-testid={`firestore-view-mode-${id}`} aria-label={label}>
                <Icon size={14} aria-hidden />
                {!narrow && <span className="ml-1">{label}</span>}
                <Tabs.Indicator />
              </Tabs.Tab>
            );
          })}
        </Tabs.List>
      </Tabs.ListContainer>
    </Tabs>
  );
}
