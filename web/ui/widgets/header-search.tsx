import { Kbd } from "@heroui/react";
import "../kit-styles.css";
import { Search } from "lucide-react";
import { useTranslator } from "../../foundation/i18n";
import { TextInput } from "./inputs";
import { formatShortcut } from "./shortcuts";
import { HintTooltip } from "./tooltip";

// Looks like a search field but only opens the command menu; the layout binds mod+k itself.
export function HeaderSearchButton({ onOpen }: { onOpen: () => void }) {
  const t = useTranslator();
  const open = (field: HTMLInputElement) => {
    onOpen();
    field.blur();
  };
  return (
    <HintTooltip label={t("tooltips.searchAnything", { shortcut: formatShortcut("mod+K") })}>
      <div className="relative w-full">
        <Search size={14} aria-hidden className="pointer-events-none absolute top-1/2 left-2.5 -translate-y-1/2 text-muted" />
        <TextInput
          readOnly
          type="search"
          variant="secondary"
          fullWidth
          className="h-8 cursor-text pr-14 pl-8"
          data-testid="command-menu-trigger"
          aria-label={t("aria.search")}
          placeholder={t("header.searchPlaceholder")}
          onFocus={(event) => open(event.currentTarget)}
          onClick={(event) => open(event.currentTarget)}
          onKeyDown={(event) => {
            if (event.key === "Tab") return;
            event.preventDefault();
            open(event.currentTarget);
          }}
        />
        <Kbd className="pointer-events-none absolute top-1/2 right-2 -translate-y-1/2 text-xs">{formatShortcut("mod+K")}</Kbd>
      </div>
    </HintTooltip>
  );
}
