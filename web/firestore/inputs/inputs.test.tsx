import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { InsertTimestampButton } from "../../ui/editors/InsertTimestampButton";
import { geoPointMarker, referenceMarker } from "../values/wire-logic";
import { FieldTypeSelect, valueTypeIcon } from "./FieldTypeSelect";
import { geoPointFromDrafts, parseGeoPointText } from "./geo-logic";
import { dateToZoned, TimestampPicker, zonedToDate } from "./TimestampPicker";
import { BooleanValueInput, CreateValueInput, GeoPointValueInput, TimestampInput, TimestampValueInput } from "./value-inputs";

vi.setConfig({ testTimeout: 30_000 });

const inputNamed = (name: string) => screen.getByRole("textbox", { name }) as HTMLInputElement;
const type = (input: HTMLInputElement, text: string) => {
  for (let i = 1; i <= text.length; i++) fireEvent.change(input, { target: { value: text.slice(0, i) } });
};

describe("FieldTypeSelect", () => {
  it.each([
    [false, 10, "array"],
    [true, 9, "map"],
  ])("without arrays %s offers %i types starting with %s, and hands the choice on", async (disallowArrayType, count, first) => {
    const onTypeChange = vi.fn();
    render(<FieldTypeSelect value="string" onTypeChange={onTypeChange} ariaLabel="Field type" disallowArrayType={disallowArrayType} />);
    fireEvent.click(screen.getByRole("button", { name: /Field type/ }));
    const options = await screen.findAllByRole("option");
    expect(options).toHaveLength(count);
    expect(options[0].textContent).toBe(first);
    fireEvent.click(options.find((option) => option.textContent === "geopoint")!);
    expect(onTypeChange).toHaveBeenCalledWith("geopoint");
  });

  it("strikes through broken (muted) and invalid (danger) references only", () => {
    const statusOf = (status: "exists" | "broken" | "invalid", kind = "reference") =>
      render(<span data-testid={`${kind}-${status}`}>{valueTypeIcon(kind, status)}</span>).getByTestId(`${kind}-${status}`).querySelector("[data-reference-status]")?.className ?? null;
    expect(statusOf("invalid")).toContain("text-danger");
    expect(statusOf("broken")).toContain("text-muted");
    expect(statusOf("exists")).toBeNull();
    expect(statusOf("invalid", "string")).toBeNull();
  });
});

describe("timestamp inputs", () => {
  it("roll 30 February over to 1 March, and restore the text of a word that is no date without calling anything", () => {
    const onChange = vi.fn();
    function Host() {
      const [value, setValue] = useState<unknown>(new Date(2024, 0, 1, 8, 0, 0));
      return <TimestampValueInput value={value} onChange={(date) => (onChange(date), setValue(date))} ariaLabel="at" />;
    }
    render(<Host />);
    const input = inputNamed("at");
    fireEvent.focus(input);
    type(input, "2024-02-30, 10:00:00");
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onChange).toHaveBeenCalledWith(new Date(2024, 2, 1, 10, 0, 0));
    expect(input.value).toBe("2024-03-01, 10:00:00");

    onChange.mockClear();
    fireEvent.change(input, { target: { value: "someday" } });
    fireEvent.blur(input);
    expect(onChange).not.toHaveBeenCalled();
    expect(input.value).toBe("2024-03-01, 10:00:00");
  });

  it("Now writes at once and never takes the focus from the text", () => {
    const onChange = vi.fn();
    render(<TimestampValueInput value={new Date(2020, 0, 1)} onChange={onChange} ariaLabel="at" />);
    const input = inputNamed("at");
    input.focus();
    const now = screen.getByRole("button", { name: "Now" });
    const press = fireEvent.mouseDown(now);
    expect(press).toBe(false); // default prevented: the focus stays in the text
    fireEvent.click(now);
    expect(document.activeElement).toBe(input);
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(Math.abs((onChange.mock.calls[0][0] as Date).getTime() - Date.now())).toBeLessThan(5000);
  });

  it("TimestampInput without onNow puts now into the caller's draft", () => {
    // A fixed clock: the real one can cross a second between the click and the check.
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      vi.setSystemTime(new Date(2025, 4, 6, 7, 8, 9));
      const onDraftChange = vi.fn();
      render(<TimestampInput draft="" onDraftChange={onDraftChange} onCommit={() => {}} ariaLabel="t" />);
      fireEvent.click(screen.getByRole("button", { name: "Now" }));
      expect(onDraftChange).toHaveBeenCalledWith("2025-05-06, 07:08:09");
    } finally {
      vi.useRealTimers();
    }
  });

  it("the insert-timestamp popover starts from the time of each opening", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      vi.setSystemTime(new Date(2025, 4, 6, 7, 8, 9));
      render(<InsertTimestampButton onInsert={() => {}} />);
      const open = async () => {
        fireEvent.click(screen.getByTestId("insert-timestamp-button"));
        return (await screen.findByTestId("insert-timestamp-input")).querySelector("input")!;
      };
      expect((await open()).value).toBe("2025-05-06, 07:08:09");
      fireEvent.keyDown((await screen.findByTestId("insert-timestamp-input")).querySelector("input")!, { key: "Escape" });
      await waitFor(() => expect(screen.queryByTestId("insert-timestamp-input")).toBeNull());
      vi.setSystemTime(new Date(2025, 4, 6, 7, 9, 9));
      expect((await open()).value).toBe("2025-05-06, 07:09:09");
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("geopoint inputs", () => {
  it("merge drafts: letters keep the old coordinate, a leading number wins", () => {
    expect(geoPointFromDrafts("abc", "7", { latitude: 1, longitude: 2 })).toEqual({ latitude: 1, longitude: 7 });
    expect(geoPointFromDrafts("12abc", "", { latitude: 1, longitude: 2 })).toEqual({ latitude: 12, longitude: 2 });
    expect(parseGeoPointText('{"latitude": 5, "longitude": "x"}')).toEqual({ latitude: 5, longitude: 0 });
    expect(parseGeoPointText("nope")).toEqual({ latitude: 0, longitude: 0 });
  });

  it("commit the old latitude and the new longitude, and show what was committed", () => {
    const onChange = vi.fn();
    render(<GeoPointValueInput value={geoPointMarker(50, 8)} onChange={onChange} ariaLabel="where" />);
    const [latitude, longitude] = screen.getAllByRole("spinbutton") as HTMLInputElement[];
    expect(document.activeElement).toBe(latitude);
    fireEvent.change(latitude, { target: { value: "" } });
    fireEvent.change(longitude, { target: { value: "7" } });
    fireEvent.keyDown(longitude, { key: "Enter" });
    expect(onChange).toHaveBeenCalledWith(geoPointMarker(50, 7));
    expect([latitude.value, longitude.value]).toEqual(["50", "7"]);
  });
});

describe("create form value cells", () => {
  it.each([
    ["number", "-3", "-3"],
    ["number", "0.5", "0.5"],
    ["reference", "users/u1", "users/u1"],
    ["string", "a b", "a b"],
  ] as const)("a %s field keeps every typed character of %j and commits it", (kind, typed, committed) => {
    const onInputChange = vi.fn();
    const initial = kind === "reference" ? referenceMarker("") : kind === "number" ? 0 : "";
    render(<CreateValueInput type={kind} value={initial} onValueChange={() => {}} onInputChange={onInputChange} ariaLabel="value" />);
    const input = inputNamed("value");
    fireEvent.focus(input);
    for (let i = 1; i <= typed.length; i++) {
      fireEvent.change(input, { target: { value: typed.slice(0, i) } });
      expect(input.value).toBe(typed.slice(0, i));
    }
    expect(onInputChange).not.toHaveBeenCalled();
    fireEvent.blur(input);
    expect(onInputChange).toHaveBeenCalledWith(committed, kind);
  });

  it("marks a reference that is no document path, and shows null and maps as they are", () => {
    render(<CreateValueInput type="reference" value={referenceMarker("users")} onValueChange={() => {}} onInputChange={() => {}} ariaLabel="ref" />);
    expect(inputNamed("ref").getAttribute("aria-invalid")).toBe("true");
    const { container } = render(<CreateValueInput type="null" value={null} onValueChange={() => {}} onInputChange={() => {}} ariaLabel="n" />);
    expect(container.textContent).toBe("null");
    const map = render(<CreateValueInput type="map" value={{}} onValueChange={() => {}} onInputChange={() => {}} ariaLabel="m" />);
    expect(map.container.textContent).toBe("");
  });

  it("a boolean cell flips at once", () => {
    const onValueChange = vi.fn();
    render(<CreateValueInput type="boolean" value={false} onValueChange={onValueChange} onInputChange={() => {}} ariaLabel="flag" />);
    fireEvent.click(screen.getByRole("switch", { name: "flag" }));
    expect(onValueChange).toHaveBeenCalledWith(true);
  });
});

describe("BooleanValueInput", () => {
  it("activates without reaching the row, then toggles its draft with Space", () => {
    const onRow = vi.fn();
    const onActivate = vi.fn();
    const onDraftChange = vi.fn();
    const { rerender } = render(
      <div onClick={onRow}>
        <BooleanValueInput value={true} draft="true" editing={false} onDraftChange={onDraftChange} onActivate={onActivate} />
      </div>,
    );
    fireEvent.click(screen.getByText("true"));
    expect(onActivate).toHaveBeenCalled();
    expect(onRow).not.toHaveBeenCalled();
    rerender(
      <div onClick={onRow}>
        <BooleanValueInput value={true} draft="true" editing onDraftChange={onDraftChange} onActivate={onActivate} />
      </div>,
    );
    const group = screen.getByRole("group", { name: "Boolean value" });
    expect(document.activeElement).toBe(group);
    fireEvent.keyDown(group, { key: " " });
    expect(onDraftChange).toHaveBeenCalledWith("false");
  });
});

describe("TimestampPicker", () => {
  it("converts local calendar fields both ways and turns failures into empty", () => {
    const zoned = dateToZoned(new Date(2024, 5, 7, 8, 9, 10, 999), "UTC")!;
    expect([zoned.year, zoned.month, zoned.day, zoned.hour, zoned.minute, zoned.second, zoned.millisecond]).toEqual([2024, 6, 7, 8, 9, 10, 0]);
    expect(dateToZoned(new Date(Number.NaN))).toBeNull();
    expect(zonedToDate(null)).toBeNull();
    const local = dateToZoned(new Date(2024, 5, 7, 8, 9, 10))!;
    expect(zonedToDate(local)).toEqual(new Date(2024, 5, 7, 8, 9, 10));
  });

  it("shows an invalid Date as an empty field", () => {
    render(<TimestampPicker value={new Date(Number.NaN)} onChange={() => {}} aria-label="when" />);
    const group = screen.getAllByRole("group", { name: /when/ })[0];
    // Empty segments show their placeholders, none a value.
    for (const segment of within(group).getAllByRole("spinbutton")) expect(segment.getAttribute("aria-valuenow")).toBeNull();
    act(() => {});
  });
});
