import { Button, cn } from "@heroui/react";
import { Funnel } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { memo, useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { useHotkeys } from "react-hotkeys-hook";
import { useTranslator } from "../../foundation/i18n";
import { TextInput } from "./inputs";
import { pageFilterWidth } from "./page-filter";
import { formatShortcut } from "./shortcuts";
import { useIsActiveTab, usePageFilterState } from "./tab-scope";
import { HEADER_SLOT_ACTION_BUTTONS, HEADER_SLOT_SEARCH } from "./toolbar";
import { HintTooltip } from "./tooltip";

// The toggle stays as it is while text is typed into the field.
const FilterToggle = memo(function FilterToggle({ shown, onToggle, toggleRef }: { shown: boolean; onToggle: () => void; toggleRef: RefObject<HTMLButtonElement | null> }) {
  const t = useTranslator();
  return (
    <HintTooltip label={t("tooltips.filter", { shortcut: formatShortcut("mod+F") })}>
      <Button
        ref={toggleRef}
        isIconOnly
        variant="ghost"
        size="sm"
        aria-label={t("tooltips.filter", { shortcut: formatShortcut("mod+F") })}
        data-testid="filter-toggle-button"
        onPress={onToggle}
        className={cn(shown && "hover:bg-transparent")}
      >
        <motion.span animate={shown ? { scale: 1.3, opacity: 0 } : { scale: 1, opacity: 1 }} className="inline-flex">
          <Funnel size={16} />
        </motion.span>
      </Button>
    </HintTooltip>
  );
});

// The page filter's toggle and its text field.
export function PageFilterField() {
  const t = useTranslator();
  const isActive = useIsActiveTab();
  const { text, setText, open, setOpen } = usePageFilterState();
  const shown = open || text !== "";
  const rootRef = useRef<HTMLDivElement | null>(null);
  const fieldRef = useRef<HTMLDivElement | null>(null);
  const toggleRef = useRef<HTMLButtonElement | null>(null);
  const [width, setWidth] = useState<number | undefined>(undefined);
  const latestText = useRef(text);
  latestText.current = text;

  const toggle = useCallback(() => setOpen(!shown), [setOpen, shown]);
  useHotkeys("mod+f", toggle, { enabled: isActive, preventDefault: true }, [shown, setOpen]);

  useEffect(() => {
    if (!shown) return;
    const measure = () => {
      const actions = document.getElementById(HEADER_SLOT_ACTION_BUTTONS);
      const root = rootRef.current;
      if (!actions || !root) return;
      const search = document.getElementById(HEADER_SLOT_SEARCH);
      setWidth(
        pageFilterWidth(
          root.getBoundingClientRect().left,
          actions.getBoundingClientRect().left,
          search ? search.getBoundingClientRect().left : null,
        ),
      );
    };
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(measure);
    });
    window.addEventListener("resize", measure);
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
      window.removeEventListener("resize", measure);
    };
  }, [shown]);

  useEffect(() => {
    if (!shown || !isActive) return;
    const onMouseDown = (event: MouseEvent) => {
      const target = event.target as Node;
      if (fieldRef.current?.contains(target) || toggleRef.current?.contains(target)) return;
      // A field that holds text stays open until Escape.
      if (latestText.current.trim() === "") setOpen(false);
    };
    // Not at once: the press that opened the field must not close it again.
    const timer = setTimeout(() => document.addEventListener("mousedown", onMouseDown, true), 100);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("mousedown", onMouseDown, true);
    };
  }, [shown, isActive, setOpen]);

  return (
    <div ref={rootRef} className="relative flex h-full items-center">
      <FilterToggle shown={shown} onToggle={toggle} toggleRef={toggleRef} />
      <AnimatePresence>
        {shown && (
          <motion.div
            ref={fieldRef}
            className="absolute left-0 z-20 overflow-hidden"
            initial={{ width: 0, opacity: 0 }}
            animate={{ width: width ?? 240, opacity: 1 }}
            exit={{ width: 0, opacity: 0 }}
            transition={{ duration: 0.18, ease: "easeOut" }}
          >
            <TextInput
              autoFocus
              fullWidth
              type="text"
              variant="secondary"
              className="h-8"
              placeholder={t("settings.filterPlaceholder")}
              data-testid="filter-input"
              value={text}
              onChange={(event) => setText(event.target.value)}
              onKeyDown={(event) => {
                if (event.key !== "Escape") return;
                event.preventDefault();
                setOpen(false);
                setText("");
              }}
            />
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
