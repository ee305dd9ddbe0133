import { cn } from "@heroui/react";
import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type FocusEvent,
  type InputHTMLAttributes,
  type KeyboardEvent,
  type ReactNode,
  type SyntheticEvent,
} from "react";
import { MONO_TEXT_CLASS } from "../widgets/inputs";

type InputProps = Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "prefix" | "onBlur" | "onKeyDown">;

export interface InlineEditableTextProps extends InputProps {
  value: string;
  onChange: (text: string) => void;
  onCommit: (text: string) => void;
  onCancel?: () => void;
  editing?: boolean;
  onEditingChange?: (editing: boolean) => void;
  onActivate?: (event: SyntheticEvent) => void;
  disabled?: boolean;
  className?: string;
  textClassName?: string;
  prefix?: ReactNode;
  suffix?: ReactNode;
  affixClassName?: string;
  placeholder?: string;
  inputType?: string;
  "aria-label"?: string;
  "data-testid"?: string;
  selectOnFocus?: boolean;
  autoFocus?: boolean;
  activeChrome?: "editing" | "focus" | string;
  commitOnBlur?: boolean;
  /** Sizes the input to its text (a layout read per change); off where the cell's width is the input's. */
  autoWidth?: boolean;
  onBlur?: (event: FocusEvent<HTMLInputElement>) => void;
  onKeyDown?: (event: KeyboardEvent<HTMLInputElement>) => void;
}

function nearestScrollable(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const style = getComputedStyle(p);
    if (/(auto|scroll)/.test(style.overflow + style.overflowX + style.overflowY)) return p;
  }
  return null;
}

// Runs `action` without letting it scroll the nearest scrollable ancestor.
function keepingScroll(input: HTMLInputElement, action: () => void) {
  const scroller = nearestScrollable(input);
  const top = scroller?.scrollTop ?? 0;
  const left = scroller?.scrollLeft ?? 0;
  action();
  if (scroller) {
    scroller.scrollTop = top;
    scroller.scrollLeft = left;
  }
}

const hasAffix = (node: ReactNode) => node !== null && node !== undefined && node !== false && node !== "";

// Text that turns into an input in place; always one input, read-only outside editing.
export function InlineEditableText({
  value,
  onChange,
  onCommit,
  onCancel,
  editing: controlledEditing,
  onEditingChange,
  onActivate,
  disabled = false,
  className,
  textClassName,
  prefix,
  suffix,
  affixClassName,
  placeholder,
  inputType = "text",
  "aria-label": ariaLabel,
  "data-testid": testId,
  selectOnFocus = true,
  autoFocus = true,
  activeChrome = "editing",
  commitOnBlur = true,
  autoWidth = true,
  onBlur,
  onKeyDown,
  id,
  ...inputProps
}: InlineEditableTextProps) {
  const controlled = controlledEditing !== undefined;
  const [ownEditing, setOwnEditing] = useState(false);
  const editing = controlled ? controlledEditing : ownEditing;
  const [focused, setFocused] = useState(false);
  const inputRef = useRef<HTMLInputElement | null>(null);
  const valueBefore = useRef(value);
  const ignoreNextBlur = useRef(false);
  const generatedId = useId();
  const latestValue = useRef(value);
  latestValue.current = value;

  const setEditing = useCallback(
    (next: boolean) => {
      if (!controlled) setOwnEditing(next);
      onEditingChange?.(next);
    },
    [controlled, onEditingChange],
  );

  useLayoutEffect(() => {
    const input = inputRef.current;
    if (!input || !autoWidth) return;
    if (editing && input.value.length < 3) {
      input.style.width = "3ch";
      return;
    }
    input.style.width = "0px";
    input.style.width = `${Math.max(1, input.scrollWidth)}px`;
  }, [value, placeholder, textClassName, inputType, editing, autoWidth]);

  // Shown already editing counts as editing beginning: it takes the focus too.
  const wasEditing = useRef(false);
  useEffect(() => {
    const input = inputRef.current;
    const started = editing && !wasEditing.current;
    const ended = !editing && wasEditing.current;
    wasEditing.current = editing;
    if (!input) return;
    if (started && autoFocus) {
      input.focus({ preventScroll: true });
      if (selectOnFocus) {
        keepingScroll(input, () => input.select());
        input.scrollLeft = 0;
      }
    }
    if (ended && document.activeElement === input) keepingScroll(input, () => input.blur());
  }, [editing, autoFocus, selectOnFocus]);

  const start = (event: SyntheticEvent) => {
    if (disabled || editing) return;
    valueBefore.current = latestValue.current;
    if (controlled) onActivate?.(event);
    else setEditing(true);
  };

  const confirm = () => {
    ignoreNextBlur.current = true;
    onCommit(latestValue.current);
    setEditing(false);
  };

  const cancel = () => {
    ignoreNextBlur.current = true;
    const input = inputRef.current;
    if (input) keepingScroll(input, () => input.blur());
    if (!controlled) onChange(valueBefore.current);
    onCancel?.();
    setEditing(false);
  };

  const showChrome = activeChrome === "editing" ? editing : activeChrome === "focus" ? editing && focused : false;
  const affix = (node: ReactNode) =>
    hasAffix(node) ? (
      <span aria-hidden className={cn("select-none", MONO_TEXT_CLASS, affixClassName)}>
        {node}
      </span>
    ) : null;

  return (
    <span data-testid={testId} className={cn("inline-flex min-w-0 items-baseline", disabled ? "cursor-default" : "cursor-text", className)}>
      {affix(prefix)}
      <input
        {...inputProps}
        id={id ?? generatedId}
        ref={inputRef}
        type={inputType}
        value={value}
        placeholder={placeholder}
        aria-label={ariaLabel}
        readOnly={!editing}
        tabIndex={editing ? 0 : -1}
        spellCheck={false}
        autoCorrect="off"
        autoCapitalize="off"
        className={cn(
          "min-w-0 border-0 border-b border-transparent bg-transparent p-0 outline-none",
          MONO_TEXT_CLASS,
          showChrome && "border-accent",
          textClassName,
        )}
        onClick={(event) => {
          event.stopPropagation();
          start(event);
        }}
        onChange={(event) => {
          if (!editing) return;
          // Still editing after Enter (an input that is always editing): the
          // next blur commits what is typed from now on.
          ignoreNextBlur.current = false;
          onChange(event.target.value);
        }}
        onFocus={() => setFocused(true)}
        onKeyDown={(event) => {
          if (!editing) {
            if (event.key === "Enter" || event.key === " ") {
              event.preventDefault();
              start(event);
            }
            return;
          }
          onKeyDown?.(event);
          if (event.defaultPrevented) return;
          if (event.key === "Escape" || (event.key === "Enter" && !event.shiftKey)) {
            event.preventDefault();
            event.stopPropagation();
            if (event.key === "Escape") cancel();
            else confirm();
          }
        }}
        onBlur={(event) => {
          setFocused(false);
          if (!editing) return;
          if (ignoreNextBlur.current) {
            ignoreNextBlur.current = false;
            return;
          }
          if (controlled && !commitOnBlur) {
            onBlur?.(event);
            return;
          }
          if (commitOnBlur) confirm();
          else cancel();
        }}
      />
      {affix(suffix)}
    </span>
  );
}
