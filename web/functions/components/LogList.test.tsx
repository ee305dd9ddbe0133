import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { appStore } from "../../foundation/storage/appStore";
import type { LogEntry } from "../log-query";
import { logLevelFilterAtom, visibleLogCountAtom } from "../log-state";
import { acceptLogMessage, effectiveLogQuery } from "../log-view-logic";
import { LogList } from "./LogsPage";

function renderList(logs: LogEntry[], queryText = "") {
  const calls: string[] = [];
  const query = effectiveLogQuery(queryText, "", appStore.get(logLevelFilterAtom));
  render(<LogList parsedQuery={query} setQuery={(text) => calls.push(text)} removeLevelFilter={() => {}} clearSearch={() => {}} logs={logs} />);
  return calls;
}

describe("the log list", () => {
  it("skips what is not an entry, and shows entries without data as system lines", () => {
    const messages: unknown[] = [42, "text", ["a"], null, { message: "no data", timestamp: 1 }, { message: "odd data", data: "x", timestamp: 2 }, { message: "odd metadata", data: { metadata: 3 }, timestamp: 3 }];
    const logs = messages.map((m) => acceptLogMessage(m, 0)).filter((e): e is LogEntry => e !== null);
    expect(logs.map((e) => e.message)).toEqual(["no data", "odd data", "odd metadata"]);
    renderList(logs);
    expect(screen.getByTestId("logs-shown").textContent).toBe("3 / 3 logs shown");
    const rows = screen.getAllByTestId("log-row");
    expect(rows).toHaveLength(3);
    for (const [i, text] of ["no data", "odd data", "odd metadata"].entries()) {
      expect(rows[i].textContent).toContain(text);
      expect(rows[i].textContent).toContain("system");
    }
  });

  it("drops entries from before a Clear, also when they come again", () => {
    expect(acceptLogMessage({ message: "old", timestamp: 100 }, 100)).toBeNull();
    expect(acceptLogMessage({ message: "untimed" }, 100)).toBeNull();
    expect(acceptLogMessage({ message: "new", timestamp: 101, data: { user: { severity: "WARNING" }, metadata: { emulator: { name: "functions" } } } }, 100)?.level).toBe("warn");
  });

  it("draws the newest 50 and reveals 50 more at the top", () => {
    act(() => appStore.set(visibleLogCountAtom, 50));
    const logs = Array.from({ length: 120 }, (_, i) => acceptLogMessage({ message: `line ${i}`, timestamp: i + 1 }, 0)!);
    renderList(logs);
    expect(screen.getAllByTestId("log-row")).toHaveLength(50);
    expect(screen.getAllByTestId("log-row")[0].textContent).toContain("line 70");
    const list = screen.getByTestId("log-list");
    const scrollUpToTop = () => {
      fireEvent.scroll(list, { target: { scrollTop: 40 } });
      fireEvent.scroll(list, { target: { scrollTop: 0 } });
    };
    // Standing at the top without having moved there reveals nothing.
    fireEvent.scroll(list, { target: { scrollTop: 0 } });
    expect(screen.getAllByTestId("log-row")).toHaveLength(50);
    scrollUpToTop();
    expect(screen.getAllByTestId("log-row")).toHaveLength(100);
    scrollUpToTop();
    expect(screen.getAllByTestId("log-row")).toHaveLength(120);
  });
});
