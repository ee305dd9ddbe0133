import { useEffect, useRef, useState, type RefObject } from "react";
import { Tooltip } from "../tooltip";

const TEXT_ATTRIBUTE = "data-table-tooltip";
const WHEN_CUT_ATTRIBUTE = "data-table-tooltip-when-cut";
const SELECTOR = `[${TEXT_ATTRIBUTE}]`;

/**
 * What a cell's element spreads to show `text` in the table's tooltip while the pointer is on it
 * or it has the keyboard's focus; with `whenCutOff`, only while the element's own line is cut off.
 * One tooltip serves the whole table, so a row costs no tooltip of its own.
 */
export function tableTooltip(text: string | undefined, whenCutOff = false): Record<string, string> {
  if (!text) return {};
  return whenCutOff ? { [TEXT_ATTRIBUTE]: text, [WHEN_CUT_ATTRIBUTE]: "" } : { [TEXT_ATTRIBUTE]: text };
}

function wantedText(el: HTMLElement): string | null {
  const text = el.getAttribute(TEXT_ATTRIBUTE);
  if (!text) return null;
  if (el.hasAttribute(WHEN_CUT_ATTRIBUTE) && el.scrollWidth - el.clientWidth <= 1) return null;
  return text;
}

interface Shown {
  target: HTMLElement;
  text: string;
}

// The table's one tooltip. It follows the pointer and the focus through the scroll container
// by delegated events, and is mounted the first time it has something to show.
export function TableTooltip({ containerRef }: { containerRef: RefObject<HTMLElement | null> }) {
  const [shown, setShown] = useState<Shown | null>(null);
  const [mounted, setMounted] = useState(false);
  const targetRef = useRef<HTMLElement | null>(null);
  const lastText = useRef("");
  const serial = useRef(0);

  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    const show = (el: HTMLElement | null) => {
      const text = el && container.contains(el) ? wantedText(el) : null;
      if (!el || text === null) {
        if (targetRef.current === null) return;
        targetRef.current = null;
        setShown(null);
        return;
      }
      if (el === targetRef.current) return;
      targetRef.current = el;
      lastText.current = text;
      setMounted(true);
      // Each new target gets its own overlay, placed against it.
      serial.current++;
      setShown({ target: el, text });
    };
    const hide = () => show(null);
    const tipAt = (node: EventTarget | null) => (node instanceof Element ? node.closest<HTMLElement>(SELECTOR) : null);
    const onPointerOver = (event: PointerEvent) => {
      if (event.pointerType !== "touch") show(tipAt(event.target));
    };
    const onFocusIn = (event: FocusEvent) => {
      const el = tipAt(event.target);
      if (el && event.target instanceof Element && event.target.matches(":focus-visible")) show(el);
    };
    container.addEventListener("pointerover", onPointerOver);
    container.addEventListener("pointerleave", hide);
    container.addEventListener("pointerdown", hide);
    container.addEventListener("focusin", onFocusIn);
    container.addEventListener("focusout", hide);
    container.addEventListener("scroll", hide, { passive: true });
    return () => {
      container.removeEventListener("pointerover", onPointerOver);
      container.removeEventListener("pointerleave", hide);
      container.removeEventListener("pointerdown", hide);
      container.removeEventListener("focusin", onFocusIn);
      container.removeEventListener("focusout", hide);
      container.removeEventListener("scroll", hide);
    };
  }, [containerRef]);

  // Rows are recycled: while it shows, the tooltip follows what its element now says, and
  // closes when the element leaves the table or its row is put aside.
  useEffect(() => {
    const container = containerRef.current;
    if (!shown || !container || typeof MutationObserver === "undefined") return;
    const follow = new MutationObserver(() => {
      const text = shown.target.isConnected && !shown.target.closest("[hidden], [data-spare-row]") ? shown.target.getAttribute(TEXT_ATTRIBUTE) : null;
      if (!text) {
        targetRef.current = null;
        setShown(null);
      } else if (text !== shown.text) {
        lastText.current = text;
        setShown({ ...shown, text });
      }
    });
    follow.observe(container, { subtree: true, childList: true, attributes: true, attributeFilter: [TEXT_ATTRIBUTE, "hidden", "data-spare-row"] });
    return () => follow.disconnect();
  }, [containerRef, shown]);

  if (!mounted) return null;
  return (
    <Tooltip
      isOpen={shown !== null}
      onOpenChange={(open) => {
        if (!open && targetRef.current) {
          targetRef.current = null;
          setShown(null);
        }
      }}
    >
      <span hidden />
      <Tooltip.Content key={serial.current} triggerRef={targetRef} className="max-h-60 max-w-md overflow-y-auto break-all" data-testid="table-tooltip">
        {shown?.text ?? lastText.current}
      </Tooltip.Content>
    </Tooltip>
  );
}
