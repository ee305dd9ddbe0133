import { useHotkeys } from "react-hotkeys-hook";
import { closeTab, getWorkspaceTabState, navigateActiveTab, openTab } from "../tabs/tab-store";

/** The window-wide shortcuts; none fires inside a code editor (content-editable). */
export function useWindowShortcuts({ openCommandMenu }: { openCommandMenu?: () => void }): void {
  useHotkeys("mod+k", (event) => {
    if (!openCommandMenu) return;
    event.preventDefault();
    openCommandMenu();
  }, { enableOnFormTags: ["option"], enabled: Boolean(openCommandMenu) }, [openCommandMenu]);
  useHotkeys(
    "mod+comma",
    (event) => {
      event.preventDefault();
      navigateActiveTab("/settings");
    },
    { enableOnFormTags: ["input", "textarea", "select"] },
  );
  useHotkeys(
    "mod+t",
    (event) => {
      event.preventDefault();
      openTab("/");
    },
    { enableOnFormTags: true },
  );
  useHotkeys(
    "mod+w",
    () => {
      closeTab(getWorkspaceTabState().activeTabId);
    },
    { enableOnFormTags: true, preventDefault: true },
  );
}
