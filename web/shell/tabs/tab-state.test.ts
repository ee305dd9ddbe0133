import { describe, expect, it } from "vitest";
import {
  activateTabIn,
  adoptTabIn,
  closeOtherTabsIn,
  detachTabFrom,
  initialTabPath,
  moveTabIn,
  nextMru,
  openTabIn,
  parseWorkspaceTabState,
  planCloseTab,
  setSidebarCollapsedIn,
  setTabPathIn,
  sortedTabIdKey,
  type WorkspaceTabState,
} from "./tab-state";

// A compact picture of a state: the ids in strip order with the active one starred.
function picture(state: WorkspaceTabState): string {
  return state.tabs.map((tab) => (tab.id === state.activeTabId ? `${tab.id}*` : tab.id)).join(" ");
}

function stateOf(text: string, collapsed?: boolean): WorkspaceTabState {
  const ids = text.split(" ");
  const active = ids.find((id) => id.endsWith("*"))?.slice(0, -1) ?? ids[0];
  const tabs = ids.map((id) => id.replace("*", "")).map((id) => ({ id, path: `/p/${id}` }));
  const state: WorkspaceTabState = { tabs, activeTabId: active };
  if (collapsed !== undefined) state.sidebarCollapsed = collapsed;
  return state;
}

const fresh = () => ({ id: "N", path: "/" });

describe("tab operations as before/after states", () => {
  const cases: Array<[string, string, (s: WorkspaceTabState) => WorkspaceTabState, string]> = [
    ["open appends and activates", "A* B", (s) => openTabIn(s, { id: "C", path: "/" }), "A B C*"],
    ["activate another tab", "A* B C", (s) => activateTabIn(s, "C"), "A B C*"],
    ["activate an unknown id", "A* B", (s) => activateTabIn(s, "Z"), "A* B"],
    ["close the active middle tab", "A B* C", (s) => close(s, "B"), "A C*"],
    ["close the active last tab", "A B C*", (s) => close(s, "C"), "A B*"],
    ["close an inactive tab", "A* B C", (s) => close(s, "C"), "A* B"],
    ["close an inactive tab left of the active one", "A B C*", (s) => close(s, "A"), "B C*"],
    ["close an unknown id", "A* B", (s) => close(s, "Z"), "A* B"],
    ["close others", "A B* C", (s) => closeOtherTabsIn(s, "C"), "C*"],
    ["close others with an unknown id", "A* B", (s) => closeOtherTabsIn(s, "Z"), "A* B"],
    ["move first to last", "A* B C", (s) => moveTabIn(s, 0, 2), "B C A*"],
    ["move last to first", "A B C*", (s) => moveTabIn(s, 2, 0), "C* A B"],
    ["move beyond the end", "A* B C", (s) => moveTabIn(s, 0, 3), "A* B C"],
    ["move from a negative index", "A* B C", (s) => moveTabIn(s, -1, 1), "A* B C"],
    ["adopt appends without an index", "A* B", (s) => adoptTabIn(s, { id: "X", path: "/x" }), "A B X*"],
    ["adopt at an index", "A* B", (s) => adoptTabIn(s, { id: "X", path: "/x" }, 1), "A X* B"],
    ["adopt with an index past the end", "A* B", (s) => adoptTabIn(s, { id: "X", path: "/x" }, 99), "A B X*"],
    ["adopt with a negative index", "A* B", (s) => adoptTabIn(s, { id: "X", path: "/x" }, -5), "X* A B"],
    ["adopt a tab already here only activates it", "A* B", (s) => adoptTabIn(s, { id: "B", path: "/other" }, 0), "A B*"],
  ];

  function close(state: WorkspaceTabState, id: string): WorkspaceTabState {
    const plan = planCloseTab(state, id, { isDesktop: true, freshTab: fresh });
    return plan.kind === "update" ? plan.state : state;
  }

  it.each(cases)("%s: %s", (_name, before, operation, after) => {
    expect(picture(operation(stateOf(before)))).toBe(after);
  });

  it.each(cases.filter(([, before, , after]) => before === after))(
    "%s hands back the same object, so nothing is written",
    (_name, before, operation) => {
      const state = stateOf(before);
      expect(operation(state)).toBe(state);
    },
  );

  it("keeps the adopted tab's path and the window's sidebar flag", () => {
    const state = adoptTabIn(stateOf("A*", true), { id: "X", path: "/firestore/(default)/data/users" });
    expect(state).toEqual({
      tabs: [
        { id: "A", path: "/p/A" },
        { id: "X", path: "/firestore/(default)/data/users" },
      ],
      activeTabId: "X",
      sidebarCollapsed: true,
    });
  });

  it("changes a path only when it differs", () => {
    const state = stateOf("A* B");
    expect(setTabPathIn(state, "B", "/p/B")).toBe(state);
    expect(setTabPathIn(state, "Z", "/x")).toBe(state);
    expect(setTabPathIn(state, "B", "/auth?x=1").tabs[1]).toEqual({ id: "B", path: "/auth?x=1" });
    expect(setSidebarCollapsedIn(stateOf("A*", false), false).sidebarCollapsed).toBe(false);
  });
});

describe("closing the last tab", () => {
  it.each([
    ["the desktop shell closes the window and keeps the tab", true, { kind: "closeWindow" }],
    ["a plain browser starts afresh", false, { kind: "update", state: { tabs: [fresh()], activeTabId: "N" } }],
  ])("%s", (_name, isDesktop, expected) => {
    expect(planCloseTab(stateOf("A*"), "A", { isDesktop, freshTab: fresh })).toEqual(expected);
  });
});

describe("detaching a tab", () => {
  it.each([
    ["a tab among others leaves by the close rule", "A B* C", "B", false, "A C*", false],
    ["the only tab of main leaves a new tab", "A*", "A", false, "N*", false],
    ["the only tab of a workspace window closes the window", "A*", "A", true, "A*", true],
  ])("%s", (_name, before, id, isWorkspaceWindow, after, closeSourceWindow) => {
    const result = detachTabFrom(stateOf(before), id, { isWorkspaceWindow, freshTab: fresh });
    expect(result && picture(result.state)).toBe(after);
    expect(result?.detached).toEqual({ tab: { id, path: `/p/${id}` }, closeSourceWindow });
  });

  it("reports nothing for a tab that is not here", () => {
    expect(detachTabFrom(stateOf("A*"), "Z", { isWorkspaceWindow: false, freshTab: fresh })).toBeNull();
  });
});

describe("most recently used order", () => {
  it.each([
    ["activation moves a tab to the front", ["A", "B", "C"], "A B C*", ["C", "A", "B"]],
    ["a closed tab drops out", ["B", "C", "A"], "A* C", ["A", "C"]],
    ["a new tab comes first when active", ["A", "B"], "A B X*", ["X", "A", "B"]],
    ["unknown tabs follow in strip order", [], "A B* C", ["B", "A", "C"]],
  ])("%s", (_name, previous, state, expected) => {
    expect(nextMru(previous, stateOf(state))).toEqual(expected);
  });

  it("the sorted id key ignores order and paths", () => {
    const a = stateOf("C A* B");
    const b = setTabPathIn(moveTabIn(a, 0, 2), "A", "/elsewhere");
    expect(sortedTabIdKey(b)).toBe(sortedTabIdKey(a));
    expect(sortedTabIdKey(a).split("\u0000")).toEqual(["A", "B", "C"]);
  });
});

describe("stored states", () => {
  it.each([
    ["valid", '{"tabs":[{"id":"a","path":"/"}],"activeTabId":"a"}', true],
    ["valid with the sidebar flag", '{"tabs":[{"id":"a","path":"/x"}],"activeTabId":"a","sidebarCollapsed":true}', true],
    ["not JSON", "{tabs", false],
    ["no tabs", '{"tabs":[],"activeTabId":"a"}', false],
    ["an empty id", '{"tabs":[{"id":"","path":"/"}],"activeTabId":"a"}', false],
    ["a path that is not text", '{"tabs":[{"id":"a","path":1}],"activeTabId":"a"}', false],
    ["an empty active id", '{"tabs":[{"id":"a","path":"/"}],"activeTabId":""}', false],
    ["a sidebar flag that is not boolean", '{"tabs":[{"id":"a","path":"/"}],"activeTabId":"a","sidebarCollapsed":1}', false],
    ["absent", null, false],
  ])("%s", (_name, text, valid) => {
    expect(parseWorkspaceTabState(text) !== null).toBe(valid);
  });

  it.each([
    [null, "/"],
    [{ pathname: "", search: "" }, "/"],
    [{ pathname: "/", search: "?a=1" }, "/"],
    [{ pathname: "/demo-control-panel", search: "" }, "/"],
    [{ pathname: "/index.html", search: "" }, "/"],
    [{ pathname: "/storage/b", search: "?x=1" }, "/storage/b?x=1"],
  ])("a first tab opened at %j starts at %s", (location, expected) => {
    expect(initialTabPath(location)).toBe(expected);
  });
});
