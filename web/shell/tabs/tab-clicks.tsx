import { ExternalLink } from "lucide-react";
import type { MouseEvent as ReactMouseEvent, ReactNode } from "react";
import type { Translator } from "../../foundation/i18n";
import { openTab } from "./tab-store";

type AnyMouseEvent = Pick<MouseEvent, "button" | "metaKey" | "ctrlKey" | "preventDefault"> | ReactMouseEvent;

export function isModifierClick(event: Pick<AnyMouseEvent, "metaKey" | "ctrlKey">): boolean {
  return event.metaKey || event.ctrlKey;
}

// The middle button would start the webview's autoscroll.
export function preventMiddleClickDefault(event: AnyMouseEvent): void {
  if (event.button === 1) event.preventDefault();
}

export function openOnMiddleClick(event: AnyMouseEvent, path: string): void {
  if (event.button !== 1 || !path) return;
  event.preventDefault();
  openTab(path);
}

export interface OpenInNewTabMenuItem {
  key: "openInNewTab";
  label: string;
  icon: ReactNode;
}

export function openInNewTabMenuItem(t: Translator, iconClassName = "w-3.5 h-3.5"): OpenInNewTabMenuItem {
  return { key: "openInNewTab", label: t("workspaceTabs.openInNewTab"), icon: <ExternalLink className={iconClassName} /> };
}
