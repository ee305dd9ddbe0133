import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createMemoryRouter, RouterProvider, useLocation } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { makeEmulatorConnection, saveConnection, setCurrentConnectionId } from "../../connections/connections";
import { FirestorePathBar } from "./FirestorePathBar";
import { MediaPreview } from "./MediaPreview";

vi.setConfig({ testTimeout: 30_000 });

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function renderBar(path: string[], databaseId = "db") {
  const onNavigatePath = vi.fn();
  const router = createMemoryRouter(
    [
      {
        path: "*",
        element: (
          <>
            <FirestorePathBar databaseId={databaseId} path={path} onGoBack={() => {}} onGoForward={() => {}} onNavigatePath={onNavigatePath} />
            <Where />
          </>
        ),
      },
    ],
    { initialEntries: ["/start"] },
  );
  render(<RouterProvider router={router} />);
  return { router, onNavigatePath, where: () => screen.getByTestId("where").textContent };
}

const pathInput = () => screen.findByRole("textbox", { name: "Path input" }) as Promise<HTMLInputElement>;

describe("FirestorePathBar", () => {
  it("opens an earlier segment's path, and the last segment as text with only it selected", async () => {
    const bar = renderBar(["a", "b", "c"]);
    fireEvent.click(screen.getByText("b"));
    expect(bar.where()).toBe("/firestore/db/data/a/b");
    fireEvent.click(screen.getByText("c"));
    const input = await pathInput();
    await waitFor(() => expect(document.activeElement).toBe(input));
    expect([input.value, input.selectionStart, input.selectionEnd]).toEqual(["a/b/c", 4, 5]);
  });

  it("navigates to a typed path on leaving it, and only closes when it is unchanged", async () => {
    const bar = renderBar(["a", "b"]);
    fireEvent.click(screen.getByTestId("firestore-path-bar"));
    let input = await pathInput();
    fireEvent.blur(input);
    expect(bar.where()).toBe("/start");
    expect(screen.queryByRole("textbox", { name: "Path input" })).toBeNull();

    fireEvent.click(screen.getByTestId("firestore-path-bar"));
    input = await pathInput();
    fireEvent.change(input, { target: { value: " x > y#1 / " } });
    fireEvent.blur(input);
    expect(bar.where()).toBe("/firestore/db/data/x/y%231");
    expect(bar.onNavigatePath).toHaveBeenCalledWith(["x", "y#1"]);
  });

  it("Enter navigates, Escape restores the text, and an empty path reads Root", async () => {
    const bar = renderBar([], " ");
    expect(screen.getByText("Root")).toBeTruthy();
    fireEvent.click(screen.getByText("Root"));
    let input = await pathInput();
    fireEvent.change(input, { target: { value: "users" } });
    fireEvent.keyDown(input, { key: "Escape" });
    expect(bar.where()).toBe("/start");
    fireEvent.click(screen.getByText("Root"));
    input = await pathInput();
    expect(input.value).toBe("");
    fireEvent.change(input, { target: { value: "users/u 1" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(bar.where()).toBe("/firestore/(default)/data/users/u%201");
  });

  it("keeps the back and forward buttons to themselves", async () => {
    renderBar(["a"]);
    fireEvent.click(screen.getByRole("button", { name: "Go back" }));
    await act(async () => {});
    expect(screen.queryByRole("textbox", { name: "Path input" })).toBeNull();
  });
});

describe("MediaPreview", () => {
  afterEach(() => setCurrentConnectionId(null));

  const hover = (text: string) => {
    fireEvent.mouseEnter(screen.getByText(text));
    return document.querySelector('[data-testid="media-preview"]');
  };

  it.each([
    ["https://cdn.example/cat.PNG?x=1", "img"],
    ["http://127.0.0.1:9199/v0/b/x/o/a.png", "img"],
    ["https://cdn.example/clip.mp4", "video"],
    ["javascript:alert(1)//a.png", null],
    ["http://10.0.0.5/cam.jpg", null],
    ["cat.png", null],
  ])("previews %s as %s", (value, element) => {
    const connection = makeEmulatorConnection("demo-preview", { host: "127.0.0.1", port: 4000 });
    saveConnection(connection);
    setCurrentConnectionId(connection.connectionId);
    render(<MediaPreview value={value}>{value}</MediaPreview>);
    const preview = hover(value);
    if (element === null) {
      expect(preview).toBeNull();
      return;
    }
    const media = preview!.querySelector(element)!;
    expect(media.getAttribute("src")).toBe(value);
    if (element === "img") expect(media.getAttribute("referrerpolicy")).toBe("no-referrer");
    fireEvent.mouseLeave(screen.getByText(value));
    expect(document.querySelector('[data-testid="media-preview"]')).toBeNull();
  });

  it("replaces media that does not load by the start of its text", () => {
    const value = `https://cdn.example/${"x".repeat(600)}.png`;
    render(<MediaPreview value={value}>link</MediaPreview>);
    fireEvent.error(hover("link")!.querySelector("img")!);
    expect(document.querySelector('[data-testid="media-preview"] pre')!.textContent).toBe(`${value.slice(0, 500)}...`);
  });
});
