import { cn, Dropdown } from "@heroui/react";
import { Check } from "lucide-react";
import { useTranslator } from "../../foundation/i18n";
import { type ContextMenuItem, type ContextMenuState, useCloseContextMenu } from "./context-menu";

const COLOR_CLASS: Record<NonNullable<ContextMenuItem["color"]>, string> = {
  danger: "text-danger",
  success: "text-success",
  warning: "text-warning",
  accent: "text-accent",
};

/** The open context menu at its position; loaded with the first one opened. */
export default function ContextMenuPopup({ state, position }: { state: ContextMenuState; position: { x: number; y: number } }) {
  const close = useCloseContextMenu();
  const t = useTranslator();
  const { onAction } = state;
  return (
    <Dropdown isOpen onOpenChange={(isOpen) => !isOpen && close()}>
      <Dropdown.Trigger
        aria-hidden
        excludeFromTabOrder
        data-testid="context-menu-anchor"
        style={{
          position: "fixed",
          left: position.x,
          top: position.y,
          width: 1,
          height: 1,
          padding: 0,
          border: 0,
          opacity: 0,
          pointerEvents: "none",
          zIndex: 9999,
        }}
      />
      <Dropdown.Popover placement="bottom start">
        <Dropdown.Menu
          aria-label={t("aria.contextMenu")}
          onAction={(key) => {
            onAction?.(String(key));
            close();
          }}
        >
          {state.items.map((item) => (
            <Dropdown.Item
              key={String(item.key)}
              id={String(item.key)}
              textValue={item.label}
              className={cn(item.color && COLOR_CLASS[item.color], item.className)}
            >
              {item.icon}
              <span className="min-w-0 flex-1 truncate">{item.label}</span>
              {item.checked && <Check size={16} aria-hidden />}
            </Dropdown.Item>
          ))}
        </Dropdown.Menu>
      </Dropdown.Popover>
    </Dropdown>
  );
}
