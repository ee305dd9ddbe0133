import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { createServer, type Server } from "node:http";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { CommandMenu } from "./CommandMenu";
import {
  commandMenuOpenAtom,
  CommandMenuEnvironmentProvider,
  loadCommandSources,
  registerCommandSource,
  type CommandMenuEnvironment,
  type CommandSourceHook,
} from "./environment";
import { firestoreCollectionItems } from "./items";

vi.setConfig({ testTimeout: 30_000 });

// A stand-in for the Functions emulator's /backends on loopback.
let server: Server;
let port = 0;
beforeAll(async () => {
  server = createServer((req, res) => {
    if (req.url !== "/backends") return void res.writeHead(404).end();
    res.writeHead(200, { "Content-Type": "application/json", "Access-Control-Allow-Origin": "*" });
    res.end(
      JSON.stringify({
        backends: [
          { functionTriggers: [{ name: "sendMail", httpsTrigger: {} }] },
          { functionTriggers: [{ name: "resend", eventTrigger: { eventType: "google.pubsub.topic.publish" } }] },
          {},
        ],
      }),
    );
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  port = (server.address() as { port: number }).port;
});
afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

const testSource: CommandSourceHook = ({ environment }) => ({
  firestoreCollections: firestoreCollectionItems(["users", "orders"], "(default)"),
  actions: environment.activeTabPath.startsWith("/auth")
    ? [{ id: "action-auth-add-user", label: "Add User", path: [], category: "auth", keywords: ["add", "user"], action: (navigate) => navigate("/auth/new") }]
    : [],
});
registerCommandSource(async () => testSource);
beforeAll(loadCommandSources);

function setup(activeTabPath = "/firestore/(default)/data") {
  const store = createStore();
  store.set(commandMenuOpenAtom, true);
  const environment: CommandMenuEnvironment = {
    connectionId: "emu:demo",
    projectId: "demo",
    emulators: { functions: { host: "127.0.0.1", port } },
    activeTabPath,
    navigateActiveTab: vi.fn(),
    openTab: vi.fn(),
  };
  const onClose = vi.fn(() => store.set(commandMenuOpenAtom, false));
  vi.spyOn(console, "log").mockImplementation(() => {});
  render(
    <Provider store={store}>
      <CommandMenuEnvironmentProvider value={environment}>
        <CommandMenu onClose={onClose} />
      </CommandMenuEnvironmentProvider>
    </Provider>,
  );
  const input = screen.getByTestId("command-menu-input") as HTMLInputElement;
  const type = (text: string) => fireEvent.change(input, { target: { value: text } });
  return { store, environment, onClose, input, type };
}

const itemIds = () => Array.from(document.querySelectorAll("[cmdk-item]")).map((el) => el.getAttribute("data-value"));
const recentStored = () => JSON.parse(localStorage.getItem("tarnel:commandMenuRecentItems") ?? "[]");

describe("CommandMenu", () => {
  beforeEach(() => localStorage.clear());

  it("searches the fetched functions and ranks them, then chooses with Enter", async () => {
    const { input, type, environment, onClose } = setup();
    await waitFor(() => expect(itemIds()).toContain("function-sendMail"));
    type("send");
    await waitFor(() =>
      expect(itemIds()).toEqual(["action-function-call-sendMail", "function-sendMail", "action-function-push-resend", "function-resend"]),
    );
    fireEvent.keyDown(input, { key: "ArrowDown" });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(environment.navigateActiveTab).toHaveBeenCalledWith("/functions");
    expect(onClose).toHaveBeenCalled();
    expect(recentStored()).toEqual([{ id: "function-sendMail", category: "functions", timestamp: expect.any(Number) }]);
  });

  it("Control+Enter opens the item in a new tab; actions are never recent", async () => {
    const { input, type, environment } = setup("/auth");
    type("add");
    await waitFor(() => expect(itemIds()[0]).toBe("action-auth-add-user"));
    fireEvent.keyDown(input, { key: "Enter", ctrlKey: true });
    expect(environment.openTab).toHaveBeenCalledWith("/auth/new");
    expect(environment.navigateActiveTab).not.toHaveBeenCalled();
    expect(recentStored()).toEqual([]);
  });

  it("narrows to a category and completes a path with Tab", async () => {
    const { input, type } = setup();
    type("@firestore us");
    await waitFor(() => expect(itemIds()).toEqual(["firestore-collection-users"]));
    expect(screen.getByTestId("command-menu-ghost").textContent).toBe("ers/");
    fireEvent.keyDown(input, { key: "Tab" });
    expect(input.value).toBe("@firestore users/");

    type("@fs us");
    await waitFor(() => expect(itemIds()).toEqual(["firestore-collection-users"]));
    expect(screen.queryByTestId("command-menu-ghost")).toBeNull();
    fireEvent.keyDown(input, { key: "Tab" });
    expect(input.value).toBe("@firestore users/");

    type("@tasks zzz");
    await waitFor(() => expect(itemIds()).toEqual([]));
    expect(screen.getByText("No results found")).toBeTruthy();
  });

  it("shows the recent item first and only while it is among the results", async () => {
    localStorage.setItem(
      "tarnel:commandMenuRecentItems",
      JSON.stringify([
        { id: "firestore-collection-users", category: "firestore", timestamp: 2 },
        { id: "pubsub-topic-gone", category: "pubsub", timestamp: 9 },
      ]),
    );
    const { type } = setup();
    await waitFor(() => expect(itemIds()[0]).toBe("firestore-collection-users"));
    expect(screen.getByText("Recent")).toBeTruthy();
    expect(itemIds().filter((id) => id === "firestore-collection-users")).toHaveLength(1);
    type("orders");
    await waitFor(() => expect(itemIds()).toEqual(["firestore-collection-orders"]));
    expect(screen.queryByText("Recent")).toBeNull();
  });

  it("Escape closes the menu", async () => {
    const { input, onClose, store } = setup();
    fireEvent.keyDown(input, { key: "Escape" });
    expect(onClose).toHaveBeenCalled();
    await act(async () => {});
    expect(store.get(commandMenuOpenAtom)).toBe(false);
  });
});
