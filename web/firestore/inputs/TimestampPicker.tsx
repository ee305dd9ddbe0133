import { Calendar, cn, DateField, DatePicker } from "@heroui/react";
import "../../ui/kit-styles.css";
import { CalendarDateTime, type DateValue, toZoned, ZonedDateTime } from "@internationalized/date";
import { appLog } from "../../foundation/logging";

/** The system's IANA time zone as the platform's date formatter resolves it; "UTC" when that fails. */
export const localTimeZone: string = (() => {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
})();

/** The zoned date-time of a Date's local calendar fields (milliseconds dropped); null when there is none. */
export function dateToZoned(date: Date | null, zone = localTimeZone): ZonedDateTime | null {
  if (!(date instanceof Date) || Number.isNaN(date.getTime())) return null;
  try {
    const local = new CalendarDateTime(date.getFullYear(), date.getMonth() + 1, date.getDate(), date.getHours(), date.getMinutes(), date.getSeconds());
    return toZoned(local, zone);
  } catch (error) {
    appLog.warn("Error converting date to ZonedDateTime:", error);
    return null;
  }
}

/** A picked value as a Date: zoned values by their own conversion, others placed in the zone; null for anything else. */
export function zonedToDate(value: DateValue | null, zone = localTimeZone): Date | null {
  if (value === null) return null;
  try {
    const date = value instanceof ZonedDateTime ? value.toDate() : toZoned(value, zone).toDate();
    return Number.isNaN(date.getTime()) ? null : date;
  } catch {
    return null;
  }
}

export interface TimestampPickerProps {
  value: Date | null;
  onChange: (date: Date | null) => void;
  onBlur?: () => void;
  onOpenChange?: (open: boolean) => void;
  className?: string;
  groupClassName?: string;
  disabled?: boolean;
  "aria-label": string;
}

export function TimestampPicker({ value, onChange, onBlur, onOpenChange, className, groupClassName, disabled = false, "aria-label": ariaLabel }: TimestampPickerProps) {
  const zoned = dateToZoned(value);
  return (
    <DatePicker
      aria-label={ariaLabel}
      className={cn("w-full", className)}
      granularity="second"
      value={zoned}
      placeholderValue={toZoned(new CalendarDateTime(...nowFields()), localTimeZone)}
      onChange={(next) => onChange(zonedToDate(next))}
      onBlur={onBlur}
      onOpenChange={onOpenChange}
      isDisabled={disabled}
    >
      <DateField.Group fullWidth variant="secondary" className={groupClassName}>
        <DateField.Input>{(segment) => <DateField.Segment segment={segment} />}</DateField.Input>
        <DateField.Suffix>
          <DatePicker.Trigger>
            <DatePicker.TriggerIndicator />
          </DatePicker.Trigger>
        </DateField.Suffix>
      </DateField.Group>
      <DatePicker.Popover>
        <Calendar aria-label="Choose date">
          <Calendar.Header>
            <Calendar.Heading />
            <Calendar.NavButton slot="previous" />
            <Calendar.NavButton slot="next" />
          </Calendar.Header>
          <Calendar.Grid>
            <Calendar.GridHeader>{(day) => <Calendar.HeaderCell>{day}</Calendar.HeaderCell>}</Calendar.GridHeader>
            <Calendar.GridBody>{(date) => <Calendar.Cell date={date} />}</Calendar.GridBody>
          </Calendar.Grid>
        </Calendar>
      </DatePicker.Popover>
    </DatePicker>
  );
}

function nowFields(): [number, number, number, number, number, number] {
  const now = new Date();
  return [now.getFullYear(), now.getMonth() + 1, now.getDate(), now.getHours(), now.getMinutes(), now.getSeconds()];
}
