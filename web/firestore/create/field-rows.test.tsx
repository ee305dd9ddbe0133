import { act, fireEvent, render, screen } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { contextMenuAtom } from "../../ui/widgets/context-menu";
import { bytesMarker, geoPointMarker, referenceMarker, timestampMarker } from "../values/wire-logic";
import { blankFieldRows, duplicateKeys, fieldRowsToData, toFieldRows, type FieldRow } from "./field-rows";
import { ArrayItemsEditor, MapFieldsEditor } from "./FieldRowsEditor";

vi.setConfig({ testTimeout: 30_000 });

describe("field rows", () => {
  it.each([
    ["an array of maps", { items: [{ sku: "a", qty: 1 }, { sku: "b" }], n: 1, nested: { deep: { x: [1, "y"] } }, empty: {}, none: [] }],
    ["typed values", { at: timestampMarker(new Date(86_400_000)), where: geoPointMarker(1, 2), ref: referenceMarker("users/u1"), raw: bytesMarker("AQID"), nothing: null }],
  ])("round-trip %s", (_name, data) => {
    expect(fieldRowsToData(toFieldRows(data))).toEqual(data);
  });

  it("keeps an array's map items as maps and types maps as nested rows", () => {
    const rows = toFieldRows({ items: [{ sku: "a" }], address: { city: "x" } });
    expect(rows.map((row) => [row.key, row.type])).toEqual([
      ["items", "array"],
      ["address", "map"],
    ]);
    expect(rows[0].value).toEqual([{ sku: "a" }]);
    expect((rows[1].value as FieldRow[])[0]).toMatchObject({ key: "city", type: "string", value: "x" });
  });

  it("a later row of the same name wins, and names occurring twice are reported once", () => {
    const rows: FieldRow[] = [
      { id: "1", key: "a", type: "string", value: "first" },
      { id: "2", key: "b", type: "string", value: "b" },
      { id: "3", key: "a", type: "string", value: "second" },
      { id: "4", key: "a", type: "string", value: "third" },
    ];
    expect(fieldRowsToData(rows)).toEqual({ a: "third", b: "b" });
    expect(duplicateKeys(rows)).toEqual(["a"]);
  });

  it("blank rows keep names and types with empty values", () => {
    const rows = blankFieldRows({ name: "n", tags: ["t"], address: { city: "c" }, at: timestampMarker(new Date(0)) });
    expect(rows.map((row) => [row.key, row.type])).toEqual([
      ["name", "string"],
      ["tags", "array"],
      ["address", "map"],
      ["at", "timestamp"],
    ]);
    expect([rows[0].value, rows[1].value]).toEqual(["", []]);
    expect((rows[2].value as FieldRow[])[0]).toMatchObject({ key: "city", value: "" });
    expect(Math.abs((rows[3].value as Date).getTime() - Date.now())).toBeLessThan(5000);
  });
});

function MapHost({ initial, onData, onValidation }: { initial: Record<string, unknown>; onData: (data: unknown) => void; onValidation?: (has: boolean, keys: string[]) => void }) {
  const [data, setData] = useState<FieldRow[] | Record<string, unknown>>(initial);
  return <MapFieldsEditor data={data} onChange={(next) => (onData(next), setData(next))} onValidationChange={onValidation} />;
}

describe("MapFieldsEditor", () => {
  const pickType = async (rowTestId: string, type: string) => {
    fireEvent.click(screen.getByTestId(rowTestId).querySelector("[data-slot=select-trigger]")!);
    fireEvent.click(await screen.findByRole("option", { name: new RegExp(`^${type}$`) }));
  };

  it("names a new field by the row count, hands names up on commit and reports duplicates", () => {
    const onData = vi.fn();
    const onValidation = vi.fn();
    render(<MapHost initial={{ field1: "a", x: "b" }} onData={onData} onValidation={onValidation} />);
    fireEvent.click(screen.getByTestId("map-add-field-0"));
    expect(onData).toHaveBeenLastCalledWith({ field1: "a", x: "b", field3: "" });
    const name = screen.getAllByRole("textbox", { name: "Field name" })[2] as HTMLInputElement;
    fireEvent.focus(name);
    fireEvent.change(name, { target: { value: "x" } });
    expect(onData).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(name, { key: "Enter" });
    expect(onData).toHaveBeenLastCalledWith({ field1: "a", x: "" });
    expect(onValidation).toHaveBeenLastCalledWith(true, ["x"]);
  });

  it("a refused conversion gives the type's default; a map opens empty", async () => {
    const onData = vi.fn();
    render(<MapHost initial={{ word: "abc", other: 5 }} onData={onData} />);
    await pickType("field-row-word", "number");
    expect(onData).toHaveBeenLastCalledWith({ word: 0, other: 5 });
    await pickType("field-row-other", "map");
    expect(onData).toHaveBeenLastCalledWith({ word: 0, other: {} });
    expect(screen.getByText("Map")).toBeTruthy();
    expect(screen.getByTestId("map-fields-editor-1")).toBeTruthy();
  });
});

describe("ArrayItemsEditor", () => {
  it("ignores array as an item type and moves chosen types down when an item goes", async () => {
    const store = createStore();
    const onChange = vi.fn();
    function Host() {
      const [items, setItems] = useState<unknown[]>(["a", "b", "c"]);
      return <ArrayItemsEditor items={items} onChange={(next) => (onChange(next), setItems(next))} />;
    }
    render(
      <Provider store={store}>
        <Host />
      </Provider>,
    );
    fireEvent.click(screen.getByTestId("array-item-2").querySelector("[data-slot=select-trigger]")!);
    expect(screen.queryByRole("option", { name: /^array$/ })).toBeNull();
    fireEvent.click(await screen.findByRole("option", { name: /^number$/ }));
    expect(onChange).toHaveBeenLastCalledWith(["a", "b", 0]);
    fireEvent.contextMenu(screen.getByTestId("array-item-1"));
    act(() => store.get(contextMenuAtom).onAction!("delete"));
    expect(onChange).toHaveBeenLastCalledWith(["a", 0]);
    expect(screen.getByTestId("array-item-1").querySelector("[data-slot=select-trigger] svg")!.getAttribute("class")).toContain("lucide-hash");
  });
});
