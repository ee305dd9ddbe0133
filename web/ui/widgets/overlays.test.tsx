import { act, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { Provider, createStore } from "jotai";
import { useState, type ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import {
  GlobalContextMenu,
  contextMenuAtom,
  useCloseContextMenu,
  useContextMenuTrigger,
  useOpenContextMenu,
} from "./context-menu";
import { ConfirmDialog, TextPromptDialog } from "./overlays";
import { toastVariantOf } from "./toast";

// Overlays and editors render slowly in jsdom on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

function withStore(store = createStore()) {
  return { store, wrapper: ({ children }: { children: ReactNode }) => <Provider store={store}>{children}</Provider> };
}

const rightClick = (shiftKey = false, x = 10, y = 20) => ({
  shiftKey,
  clientX: x,
  clientY: y,
  preventDefault: vi.fn(),
  stopPropagation: vi.fn(),
});

describe("the one context menu", () => {
  it("a second opening replaces the first, with a fresh id; Shift leaves the webview's menu", () => {
    const { store, wrapper } = withStore();
    const { result } = renderHook(() => ({ trigger: useContextMenuTrigger(), close: useCloseContextMenu() }), { wrapper });
    const onAction = vi.fn();

    const shifted = rightClick(true);
    result.current.trigger([{ key: "a", label: "A" }], onAction)(shifted);
    expect(shifted.preventDefault).not.toHaveBeenCalled();
    expect(store.get(contextMenuAtom)).toMatchObject({ isOpen: false, openId: 0 });

    act(() => result.current.trigger([{ key: "a", label: "A" }], onAction, "row-1")(rightClick(false, 5, 6)));
    act(() => result.current.trigger([{ key: "b", label: "B" }], onAction, "row-2")(rightClick(false, 50, 60)));
    expect(store.get(contextMenuAtom)).toMatchObject({
      isOpen: true,
      openId: 2,
      position: { x: 50, y: 60 },
      sourceKey: "row-2",
      items: [{ key: "b", label: "B" }],
    });
    act(() => result.current.close());
    expect(store.get(contextMenuAtom)).toMatchObject({ isOpen: false, openId: 2, items: [], sourceKey: null, position: null });
  });

  it("renders only the latest menu and hands a numeric key to the action as text", async () => {
    const { store, wrapper } = withStore();
    const { result } = renderHook(() => useOpenContextMenu(), { wrapper });
    render(<GlobalContextMenu />, { wrapper });
    const first = vi.fn();
    const second = vi.fn();
    act(() => result.current({ x: 1, y: 1 }, [{ key: "old", label: "Old item" }], first));
    expect(await screen.findByText("Old item")).toBeTruthy();
    act(() => result.current({ x: 2, y: 2 }, [{ key: 7, label: "Seven" }, { key: "x", label: "Other", checked: true }], second));
    expect(await screen.findByText("Seven")).toBeTruthy();
    expect(screen.queryByText("Old item")).toBeNull();
    expect(screen.getAllByRole("menu")).toHaveLength(1);
    expect(screen.getByRole("menu").getAttribute("aria-label")).toBe("Context menu");

    fireEvent.click(screen.getByText("Seven"));
    await waitFor(() => expect(second).toHaveBeenCalledWith("7"));
    expect(first).not.toHaveBeenCalled();
    expect(store.get(contextMenuAtom).isOpen).toBe(false);
  });

  it("an empty item list shows nothing while the state stays open", () => {
    const { store, wrapper } = withStore();
    const { result } = renderHook(() => useOpenContextMenu(), { wrapper });
    render(<GlobalContextMenu />, { wrapper });
    act(() => result.current({ x: 1, y: 1 }, [], null));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(store.get(contextMenuAtom).isOpen).toBe(true);
  });
});

describe("dialogs", () => {
  it.each([
    [undefined, "Clear Firestore Data", true],
    ["Delete", "Delete", false],
  ])("ConfirmDialog with confirm text %j", (confirmButtonText, label, showsUndoLine) => {
    const onConfirm = vi.fn();
    const onClose = vi.fn();
    render(
      <ConfirmDialog isOpen onClose={onClose} onConfirm={onConfirm} title="Sure?" message="All goes." serviceName="Firestore" confirmButtonText={confirmButtonText} />,
    );
    expect(screen.queryByText("This action cannot be undone.") !== null).toBe(showsUndoLine);
    fireEvent.click(screen.getByRole("button", { name: label }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("TextPromptDialog submits once on Enter without reloading", () => {
    const onSubmit = vi.fn();
    function Harness() {
      const [value, setValue] = useState("");
      return (
        <TextPromptDialog
          isOpen
          onOpenChange={() => {}}
          title="New folder"
          value={value}
          onChange={setValue}
          onSubmit={onSubmit}
          onCancel={() => {}}
          submitLabel="Create"
          cancelLabel="Cancel"
          inputTestId="prompt-input"
          isSubmitDisabled={value === ""}
        />
      );
    }
    render(<Harness />);
    const input = screen.getByTestId("prompt-input") as HTMLInputElement;
    expect(document.activeElement).toBe(input);
    expect((screen.getByRole("button", { name: "Create" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(input, { target: { value: "photos" } });
    expect(input.value).toBe("photos");
    const submitted = fireEvent.submit(input.form!);
    expect(submitted).toBe(false); // default cancelled: no page reload
    expect(onSubmit).toHaveBeenCalledTimes(1);
  });
});

describe("toasts", () => {
  it.each([
    ["success", "success"],
    ["danger", "danger"],
    ["warning", "warning"],
    ["info", "accent"],
    ["purple", "accent"],
    [undefined, "accent"],
  ])("color %j uses the %s variant", (color, variant) => expect(toastVariantOf(color)).toBe(variant));
});
