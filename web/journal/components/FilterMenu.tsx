import { Button, cn, Dropdown } from "@heroui/react";
import { ChevronDown } from "lucide-react";
import { SMALL_BUTTON_CLASS } from "../../ui/widgets/toolbar";
import type { FilterCounts, FilterValue } from "../history-logic";

export interface FilterOption {
  value: string;
  label: string;
}

export interface FilterMenuProps {
  /** The column's name, shown while the filter is "all". */
  name: string;
  allLabel: string;
  ariaLabel: string;
  options: readonly FilterOption[];
  counts: FilterCounts;
  value: FilterValue;
  onChange: (value: FilterValue) => void;
  testId: string;
}

function CountPill({ count }: { count: number }) {
  return <span className="ml-auto rounded-full bg-default px-1.5 text-xs tabular-nums text-muted">{count}</span>;
}

/** A drop-down of one filter; each item shows how many entries it would leave. */
export function FilterMenu({ name, allLabel, ariaLabel, options, counts, value, onChange, testId }: FilterMenuProps) {
  const chosen = value === "all" ? null : options.find((o) => o.value === value);
  const items = [
    { id: "all", label: allLabel, count: counts.all },
    ...options.map((o) => ({ id: o.value, label: o.label, count: counts.byValue.get(o.value) ?? 0 })),
  ];
  return (
    <Dropdown>
      <Button
        size="sm"
        variant={value === "all" ? "ghost" : "secondary"}
        aria-label={ariaLabel}
        data-testid={testId}
        data-filter-value={value}
        className={cn(SMALL_BUTTON_CLASS, value !== "all" && "text-accent")}
      >
        <span className="max-w-40 truncate">{chosen ? chosen.label : value === "all" ? name : value}</span>
        <ChevronDown size={14} aria-hidden />
      </Button>
      <Dropdown.Popover placement="bottom end">
        <Dropdown.Menu aria-label={ariaLabel} onAction={(key) => onChange(String(key))} data-testid={`${testId}-menu`}>
          {items.map((item) => (
            <Dropdown.Item key={item.id} id={item.id} textValue={`${item.label} ${item.count}`} data-testid={`${testId}-option-${item.id}`}>
              <span className={cn("min-w-0 flex-1 truncate", item.id === value && "font-medium")}>{item.label}</span>
              <CountPill count={item.count} />
            </Dropdown.Item>
          ))}
        </Dropdown.Menu>
      </Dropdown.Popover>
    </Dropdown>
  );
}
