// The page the data-table benchmark loads: ?mode=virtual|plain&rows=N.
import { createRoot } from "react-dom/client";
import { DataTable, DataTableBody, DataTableCell, DataTableColumn, DataTableHeader, DataTableRow, TABLE_CELL_CLASS } from "../../../web/ui/widgets/data-table/DataTable";
import { DataTableVirtualBody } from "../../../web/ui/widgets/data-table/DataTableVirtualBody";
import "./bench.css";

const params = new URLSearchParams(location.search);
const mode = params.get("mode") === "plain" ? "plain" : "virtual";
const count = Number(params.get("rows") ?? "100000");
const rows = Array.from({ length: count }, (_, i) => ({ uid: `uid-${i.toString(36).padStart(8, "0")}`, email: `user${i}@example.com`, name: `User number ${i}` }));

function Row({ index }: { index: number }) {
  const row = rows[index];
  return (
    <DataTableRow>
      <DataTableCell className={TABLE_CELL_CLASS}>{row.uid}</DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>{row.email}</DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>{row.name}</DataTableCell>
    </DataTableRow>
  );
}

function Bench() {
  return (
    <DataTable ariaLabel="Benchmark" tableId={`bench-${mode}`}>
      <DataTableHeader>
        <DataTableColumn id="uid" defaultWidth={200}>UID</DataTableColumn>
        <DataTableColumn id="email" defaultWidth={300}>E-mail</DataTableColumn>
        <DataTableColumn id="name" defaultWidth={200}>Name</DataTableColumn>
      </DataTableHeader>
      {mode === "virtual" ? (
        <DataTableVirtualBody count={count} renderRow={(i) => <Row index={i} />} />
      ) : (
        <DataTableBody>{rows.map((_, i) => <Row key={i} index={i} />)}</DataTableBody>
      )}
    </DataTable>
  );
}

declare global {
  interface Window {
    benchFirstPaintMs?: number;
    benchScroll?: (frames: number) => Promise<number[]>;
  }
}

// From the render call, with the rows already in memory as a page holds them, to the first
// frame that shows body rows: the frame after the one in which they first stand in the DOM.
const started = performance.now();
const root = document.getElementById("root")!;
const waitForRows = () => {
  if (root.querySelector("tbody tr:not([data-virtual-filler])")) {
    requestAnimationFrame(() => {
      window.benchFirstPaintMs = performance.now() - started;
    });
  } else {
    requestAnimationFrame(waitForRows);
  }
};
createRoot(root).render(<Bench />);
requestAnimationFrame(waitForRows);

// Scrolls from top to bottom in `frames` even steps, one step a frame, and
// answers the time between consecutive frames.
window.benchScroll = (frames) =>
  new Promise((resolve) => {
    let scroller = document.querySelector<HTMLElement>("[data-slot=table-content]")!.parentElement!;
    while (!["auto", "scroll"].includes(getComputedStyle(scroller).overflowY)) scroller = scroller.parentElement!;
    const distance = scroller.scrollHeight - scroller.clientHeight;
    const deltas: number[] = [];
    let step = 0;
    let last = 0;
    const tick = (now: number) => {
      if (last !== 0) deltas.push(now - last);
      last = now;
      if (step > frames) return resolve(deltas);
      scroller.scrollTop = (distance * step) / frames;
      step++;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
