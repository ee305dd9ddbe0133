import { EditorView } from "@codemirror/view";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { CodeEditor } from "./CodeEditor";
import { InlineEditableText } from "./InlineEditableText";
import { formatTimestampInput, parseTimestampInput } from "../helpers/firestore-timestamp";
import { prettifyJson, timestampMarkerText } from "./json-text";
import { JsonTextEditor } from "./JsonTextEditor";
import { baseContentType, languageForFile, lineHighlightEntries } from "./language";
import { isCutOff, OverflowTooltip } from "./OverflowTooltip";

// Overlays and editors render slowly in jsdom on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

describe("language choice", () => {
  it.each([
    ["data.json", "", "json"],
    ["data.csv", "text/csv", "text"],
    ["script.py", "text/plain; charset=utf-8", "text"],
    ["x", "application/ld+json", "json"],
    ["x", "application/json; charset=utf-8", "json"],
    ["x", "text/x-python", "Python"],
    ["main.rs", "application/octet-stream", "Rust"],
    ["blob.unknownext", "application/unknown-thing", "text"],
    ["README", "", "text"],
    ["page.html", "nonsense", "HTML"],
  ])("%s with %j -> %s", (name, type, expected) => expect(languageForFile(name, type)).toBe(expected));

  it("baseContentType", () => expect(baseContentType(" Text/CSV ; charset=UTF-8")).toBe("text/csv"));

  it("keeps only valid highlight entries", () => {
    const entries = lineHighlightEntries({ 0: "danger", 1: "success", "2": "danger", 3: "", 4: "purple", 1.5: "danger", 9: "success" }, 5);
    expect([...entries]).toEqual([
      [1, "success"],
      [2, "danger"],
    ]);
  });
});

describe("JSON text helpers", () => {
  it.each([
    ['{"a":1,"b":[1,2]}', '{\n  "a": 1,\n  "b": [\n    1,\n    2\n  ]\n}'],
    ["{not json", null],
    ["", null],
  ])("prettify %j", (text, expected) => expect(prettifyJson(text)).toBe(expected));

  it.each([
    [new Date(1_700_000_000_123), 1_700_000_000, 123_000_000],
    [new Date(-1), -1, 999_000_000],
  ])("marker of %s", (date, seconds, nanoseconds) => {
    expect(JSON.parse(timestampMarkerText(date))).toEqual({ type: "firestore/timestamp/1.0", seconds, nanoseconds });
    expect(timestampMarkerText(date)).toContain('\n  "seconds"');
  });

  it.each([
    ["2024-02-29, 13:05:09", new Date(2024, 1, 29, 13, 5, 9)],
    // Out-of-range days and hours roll over as calendar arithmetic does.
    ["2024-02-30, 13:05:09", new Date(2024, 2, 1, 13, 5, 9)],
    ["2024-01-01, 25:00:00", new Date(2024, 0, 2, 1, 0, 0)],
    ["2024-01-01,08:00:00", new Date(2024, 0, 1, 8, 0, 0)],
    // Other forms go to the platform's parser.
    ["2024-03-01T09:30:00.123Z", new Date(Date.UTC(2024, 2, 1, 9, 30, 0, 123))],
    ["yesterday", null],
    ["", null],
  ])("parse %j", (text, expected) => expect(parseTimestampInput(text)).toEqual(expected));

  it("formats what it parses", () => {
    const date = new Date(2023, 11, 31, 23, 59, 58);
    expect(formatTimestampInput(date)).toBe("2023-12-31, 23:59:58");
    expect(parseTimestampInput(formatTimestampInput(date))).toEqual(date);
  });
});

const viewIn = (testId: string) => EditorView.findFromDOM(screen.getByTestId(testId).querySelector(".cm-editor") as HTMLElement)!;

describe("JsonTextEditor", () => {
  function Harness({ initial, readOnly = false, onChange }: { initial: string; readOnly?: boolean; onChange?: (t: string) => void }) {
    const [value, setValue] = useState(initial);
    return (
      <>
        <JsonTextEditor
          value={value}
          readOnly={readOnly}
          data-testid="json-editor"
          onChange={(text) => {
            onChange?.(text);
            setValue(text);
          }}
        />
        <output data-testid="value">{value}</output>
      </>
    );
  }

  it("prettifies valid JSON by button and shortcut, and leaves invalid text alone", async () => {
    const onChange = vi.fn();
    render(<Harness initial='{"a":{"b":1}}' onChange={onChange} />);
    fireEvent.click(screen.getByTestId("prettify-json-button"));
    expect(screen.getByTestId("value").textContent).toBe('{\n  "a": {\n    "b": 1\n  }\n}');
    expect(viewIn("json-editor").state.doc.toString()).toBe('{\n  "a": {\n    "b": 1\n  }\n}');

    act(() => {
      const view = viewIn("json-editor");
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: "{broken" } });
    });
    onChange.mockClear();
    fireEvent.keyDown(document.body, { key: "F", code: "KeyF", ctrlKey: true, shiftKey: true });
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByTestId("value").textContent).toBe("{broken");

    act(() => {
      const view = viewIn("json-editor");
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: "[1,2]" } });
    });
    fireEvent.keyDown(document.body, { key: "F", code: "KeyF", ctrlKey: true, shiftKey: true });
    expect(screen.getByTestId("value").textContent).toBe("[\n  1,\n  2\n]");
  });

  it("inserts a timestamp marker over the selection and puts the cursor after it", async () => {
    render(<Harness initial='{"at": null}' />);
    const view = viewIn("json-editor");
    act(() => view.dispatch({ selection: { anchor: 7, head: 11 } })); // "null"
    fireEvent.click(screen.getByTestId("insert-timestamp-button"));
    const input = (await screen.findByTestId("insert-timestamp-input")).querySelector("input")!;
    expect(parseTimestampInput(input.value)).not.toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(input));
    fireEvent.change(input, { target: { value: "not a date" } });
    expect((screen.getByTestId("insert-timestamp-confirm") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(input, { target: { value: "2024-01-02, 03:04:05" } });
    fireEvent.click(screen.getByTestId("insert-timestamp-confirm"));

    const marker = timestampMarkerText(new Date(2024, 0, 2, 3, 4, 5));
    const expected = `{"at": ${marker}}`;
    await waitFor(() => expect(screen.getByTestId("value").textContent).toBe(expected));
    expect(view.state.selection.main.head).toBe(7 + marker.length);
    expect(JSON.parse(expected).at.seconds).toBe(new Date(2024, 0, 2, 3, 4, 5).getTime() / 1000);
  });

  it("read-only shows no buttons, marks no active line and ignores the shortcut", () => {
    const onChange = vi.fn();
    render(<Harness initial='{"a":1}' readOnly onChange={onChange} />);
    expect(screen.queryByTestId("prettify-json-button")).toBeNull();
    expect(screen.queryByTestId("insert-timestamp-button")).toBeNull();
    expect(screen.getByTestId("json-editor").querySelector(".cm-activeLine")).toBeNull();
    const content = screen.getByTestId("json-editor").querySelector(".cm-content")!;
    expect(content.getAttribute("contenteditable")).toBe("false");
    fireEvent.keyDown(content, { key: "F", code: "KeyF", ctrlKey: true, shiftKey: true });
    expect(onChange).not.toHaveBeenCalled();
  });

  it("shows an error under the editor", () => {
    render(<JsonTextEditor value="{" error="Unexpected end" data-testid="e" />);
    expect(screen.getByText("Unexpected end")).toBeTruthy();
    expect(screen.getByTestId("e").className).toContain("ring-danger");
  });
});

describe("CodeEditor", () => {
  it("shows the text read-only and tints highlighted lines", async () => {
    render(<CodeEditor value={"a\nb\nc"} language="text" lineHighlights={{ 2: "danger", 0: "success", 7: "success" }} data-testid="viewer" />);
    const root = screen.getByTestId("viewer");
    expect(root.querySelector(".cm-content")?.getAttribute("contenteditable")).toBe("false");
    await waitFor(() => expect(root.querySelectorAll(".cm-line-danger")).toHaveLength(1));
    expect(root.querySelector(".cm-line-danger")?.textContent).toBe("b");
    expect(root.querySelectorAll(".cm-line-success")).toHaveLength(0);
    expect(root.querySelector(".cm-foldGutter")).toBeNull(); // plain text never folds
  });
});

describe("InlineEditableText", () => {
  function Uncontrolled({ onCommit, onCancel }: { onCommit: (t: string) => void; onCancel: () => void }) {
    const [value, setValue] = useState("alpha");
    return (
      <>
        <InlineEditableText value={value} onChange={setValue} onCommit={onCommit} onCancel={onCancel} aria-label="name" />
        <button type="button">elsewhere</button>
      </>
    );
  }

  it("uncontrolled: Escape restores the text before the edit, leaving the field confirms", () => {
    const onCommit = vi.fn();
    const onCancel = vi.fn();
    render(<Uncontrolled onCommit={onCommit} onCancel={onCancel} />);
    const input = screen.getByLabelText("name") as HTMLInputElement;
    expect(input.readOnly).toBe(true);
    expect(input.tabIndex).toBe(-1);
    fireEvent.click(input);
    expect(input.readOnly).toBe(false);
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: "beta" } });
    fireEvent.keyDown(input, { key: "Escape" });
    expect(input.value).toBe("alpha");
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onCommit).not.toHaveBeenCalled();
    expect(input.readOnly).toBe(true);

    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.change(input, { target: { value: "gamma" } });
    fireEvent.blur(input);
    expect(onCommit).toHaveBeenCalledWith("gamma");
    expect(input.readOnly).toBe(true);

    fireEvent.click(input);
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onCommit).toHaveBeenCalledTimes(2);
    fireEvent.blur(input); // the blur after a confirm is ignored
    expect(onCommit).toHaveBeenCalledTimes(2);
  });

  it("controlled with commitOnBlur false: activation and blur go to the parent", () => {
    const onActivate = vi.fn();
    const onBlur = vi.fn();
    const onCommit = vi.fn();
    const { rerender } = render(
      <InlineEditableText value="x" onChange={() => {}} onCommit={onCommit} editing={false} onActivate={onActivate} commitOnBlur={false} onBlur={onBlur} aria-label="f" />,
    );
    const input = screen.getByLabelText("f") as HTMLInputElement;
    fireEvent.click(input);
    expect(onActivate).toHaveBeenCalledTimes(1);
    expect(input.readOnly).toBe(true);
    rerender(<InlineEditableText value="x" onChange={() => {}} onCommit={onCommit} editing onActivate={onActivate} commitOnBlur={false} onBlur={onBlur} aria-label="f" />);
    fireEvent.blur(input);
    expect(onBlur).toHaveBeenCalledTimes(1);
    expect(onCommit).not.toHaveBeenCalled();
  });

  it("is three characters wide while editing an empty text, and a disabled one never edits", () => {
    const { rerender } = render(<InlineEditableText value="" onChange={() => {}} onCommit={() => {}} aria-label="e" />);
    const input = screen.getByLabelText("e") as HTMLInputElement;
    fireEvent.click(input);
    expect(input.style.width).toBe("3ch");
    rerender(<InlineEditableText value="" onChange={() => {}} onCommit={() => {}} aria-label="d" disabled />);
    const disabled = screen.getByLabelText("d") as HTMLInputElement;
    fireEvent.keyDown(disabled, { key: "Escape" });
    fireEvent.blur(disabled);
    render(<InlineEditableText value="fixed" onChange={() => {}} onCommit={() => {}} aria-label="never" disabled />);
    const never = screen.getByLabelText("never") as HTMLInputElement;
    fireEvent.click(never);
    fireEvent.keyDown(never, { key: "Enter" });
    expect(never.readOnly).toBe(true);
  });

  it.each([
    [{ scrollWidth: 101, clientWidth: 100 }, false],
    [{ scrollWidth: 102, clientWidth: 100 }, true],
  ])("overflow %j -> %s", (el, expected) => expect(isCutOff(el)).toBe(expected));

  it("a cut-off line shows its text when the pointer reaches it, and a line reused for another text starts over", async () => {
    vi.spyOn(HTMLElement.prototype, "scrollWidth", "get").mockReturnValue(200);
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(100);
    const { rerender } = render(<OverflowTooltip text="doc-1">doc-1</OverflowTooltip>);
    const tooltip = () => screen.queryByRole("tooltip")?.textContent ?? null;
    fireEvent.pointerEnter(screen.getByText("doc-1").parentElement!);
    await waitFor(() => expect(tooltip()).toBe("doc-1"));

    // A recycled row's line now says another id: the tooltip set up for the old one is gone.
    rerender(<OverflowTooltip text="doc-2">doc-2</OverflowTooltip>);
    await waitFor(() => expect(tooltip()).toBeNull());
    const line = screen.getByText("doc-2");
    rerender(<OverflowTooltip text="doc-3">doc-3</OverflowTooltip>);
    expect(screen.getByText("doc-3")).toBe(line);
    fireEvent.pointerEnter(line.parentElement!);
    await waitFor(() => expect(tooltip()).toBe("doc-3"));
    vi.restoreAllMocks();
  });
});
