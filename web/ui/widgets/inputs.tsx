import { Input, Switch, TextArea as LibraryTextArea } from "@heroui/react";
import "../kit-styles.css";
import type { ComponentProps } from "react";

// Field texts are identifiers and data: the webview must not correct or capitalise them.
export function TextInput(props: ComponentProps<typeof Input>) {
  return <Input autoCorrect="off" autoCapitalize="off" {...props} />;
}

export function TextArea(props: ComponentProps<typeof LibraryTextArea>) {
  return <LibraryTextArea autoCorrect="off" autoCapitalize="off" {...props} />;
}

export const MONO_TEXT_CLASS = "font-mono text-sm leading-5";
export const SANS_TEXT_CLASS = "font-sans text-sm leading-5";

export interface PlainSwitchProps {
  isSelected: boolean;
  onChange: (selected: boolean) => void;
  label: string;
  isDisabled?: boolean;
  size?: "sm" | "md" | "lg";
  "data-testid"?: string;
}

// A switch named by its label, without a visible text of its own.
export function PlainSwitch({ isSelected, onChange, label, isDisabled, size, "data-testid": testId }: PlainSwitchProps) {
  return (
    <Switch size={size} isSelected={isSelected} isDisabled={isDisabled} onChange={onChange} aria-label={label} data-testid={testId}>
      <Switch.Content>
        <Switch.Control>
          <Switch.Thumb />
        </Switch.Control>
      </Switch.Content>
    </Switch>
  );
}

/** The header check box of a table's selection column: ticked when all are selected, mixed when some are. */
export function SelectAllCheckbox({ label, allSelected, someSelected, onChange }: { label: string; allSelected: boolean; someSelected: boolean; onChange: (checked: boolean) => void }) {
  return (
    <input
      type="checkbox"
      aria-label={label}
      checked={allSelected}
      ref={(el) => {
        if (el) el.indeterminate = someSelected;
      }}
      onChange={(event) => onChange(event.target.checked)}
      className="size-4 cursor-pointer accent-[var(--accent)]"
    />
  );
}
