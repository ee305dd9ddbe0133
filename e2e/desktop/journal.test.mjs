// The mutation journal in the real executable: a change made through the
// journaling step, driven from the page against the real bridge and a real
// Firestore emulator, appends one line to the day's file under the application
// data folder; a read-only connection writes none; a project id that would
// leave the journal folder writes nothing; and the application menu's "View
// Mutation History..." opens the history with that change and its diff.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { OWNER_HEADERS, startSuite } from "../harness/index.mjs";
import { launchApp } from "./lib/app.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const MENU_TREE = fileURLToPath(new URL("./lib/menu_tree.py", import.meta.url));
const READ_ONLY = "This connection is read-only. Enable read-write access in Settings to make changes.";

// The journal's public module, bundled from its source so the page can run it against the real bridge.
async function bundleJournal() {
  const result = await build({
    entryPoints: [path.join(repoRoot, "web/journal/index.ts")],
    bundle: true,
    format: "iife",
    globalName: "tarnelJournal",
    target: "es2022",
    write: false,
    logLevel: "error",
  });
  return result.outputFiles[0].text;
}

// Runs in the page: sets a Firestore document through the journaling step, capturing the
// document before and after over the emulator's REST interface. Answers the result or the error's text.
const SET_DOCUMENT = `
  const [connection, base, docPath, fields, headers] = arguments;
  const done = arguments[arguments.length - 1];
  const url = base + "/" + docPath;
  const read = async () => {
    const answer = await fetch(url, { headers });
    if (answer.status === 404) return null;
    if (!answer.ok) throw new Error("read failed: " + answer.status);
    const doc = await answer.json();
    return Object.fromEntries(Object.entries(doc.fields ?? {}).map(([k, v]) => [k, v.stringValue]));
  };
  tarnelJournal.journaledMutation({
    connection,
    service: "firestore",
    op: "set",
    path: docPath,
    meta: { databaseId: "(default)" },
    execute: async () => {
      const before = await read();
      const body = { fields: Object.fromEntries(Object.entries(fields).map(([k, v]) => [k, { stringValue: v }])) };
      const answer = await fetch(url, { method: "PATCH", headers: { ...headers, "Content-Type": "application/json" }, body: JSON.stringify(body) });
      if (!answer.ok) throw new Error("write failed: " + answer.status);
      return { result: "written", before, after: await read() };
    },
  }).then((result) => done({ result }), (error) => done({ error: String(error && error.message || error) }));
`;

const twoDigits = (n) => String(n).padStart(2, "0");
const localDate = (d = new Date()) => `${d.getFullYear()}-${twoDigits(d.getMonth() + 1)}-${twoDigits(d.getDate())}`;

// Every path under a folder, relative to it.
function tree(folder, prefix = "") {
  if (!existsSync(folder)) return [];
  return readdirSync(folder).flatMap((name) => {
    const full = path.join(folder, name);
    const rel = path.join(prefix, name);
    return statSync(full).isDirectory() ? [`${rel}/`, ...tree(full, rel)] : [rel];
  });
}

describe("the mutation journal in the desktop shell", () => {
  let suite;
  let app;
  let journal;
  let dataFolder;
  let dayFile;
  let documentsUrl;
  before(async () => {
    suite = await startSuite({ seed: false });
    app = await launchApp();
    await app.waitForSelector("[data-testid=app-root]");
    journal = await bundleJournal();
    dataFolder = path.join(app.env.XDG_DATA_HOME, "app.dunmark.tarnel");
    const { host, port } = suite.emulators.firestore;
    documentsUrl = `http://${host}:${port}/v1/projects/${suite.projectId}/databases/(default)/documents`;
  });
  after(async () => {
    await app?.close();
    await suite?.stop();
  });

  const setDocument = (connection, docPath, fields) =>
    app.driver.executeAsync(`${journal}\n${SET_DOCUMENT}`, [connection, documentsUrl, docPath, fields, OWNER_HEADERS]);
  const readDocument = async (docPath) => {
    const answer = await fetch(`${documentsUrl}/${docPath}`, { headers: OWNER_HEADERS });
    return answer.status === 404 ? null : (await answer.json()).fields;
  };
  const emu = (accessMode, projectId = suite.projectId) => ({ kind: "emu", projectId, accessMode });

  it("appends one line of the entry's shape to the day's file for a change", async () => {
    const before = Date.now();
    assert.deepEqual(await setDocument(emu("readwrite"), "journal/ada", { name: "Ada" }), { result: "written" });
    dayFile = path.join(dataFolder, "mutations", "emu", suite.projectId, `${localDate()}.jsonl`);
    const text = readFileSync(dayFile, "utf8");
    assert.ok(text.endsWith("\n"));
    const lines = text.trimEnd().split("\n");
    assert.equal(lines.length, 1);
    const line = JSON.parse(lines[0]);
    assert.deepEqual(Object.keys(line), ["connectionKind", "projectId", "service", "op", "path", "before", "after", "meta", "id", "timestamp"]);
    assert.deepEqual(
      { ...line, id: undefined, timestamp: undefined },
      {
        connectionKind: "emu",
        projectId: suite.projectId,
        service: "firestore",
        op: "set",
        path: "journal/ada",
        before: null,
        after: { name: "Ada" },
        meta: { databaseId: "(default)" },
        id: undefined,
        timestamp: undefined,
      },
    );
    assert.match(line.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.match(line.timestamp, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    assert.ok(Date.parse(line.timestamp) >= before - 1000 && Date.parse(line.timestamp) <= Date.now() + 1000);
  });

  it("refuses a change on a read-only connection and writes no line", async () => {
    assert.deepEqual(await setDocument(emu("readonly"), "journal/ada", { name: "Grace" }), { error: READ_ONLY });
    assert.equal(readFileSync(dayFile, "utf8").trimEnd().split("\n").length, 1);
    assert.deepEqual(await readDocument("journal/ada"), { name: { stringValue: "Ada" } });
  });

  it("makes the change but writes nothing for a project id that would leave the journal folder", async () => {
    const beforeTree = tree(dataFolder).filter((p) => p.startsWith("mutations"));
    for (const [index, projectId] of ["../x", "..", "a/b"].entries()) {
      assert.deepEqual(await setDocument(emu("readwrite", projectId), `unsafe/doc-${index}`, { n: "1" }), { result: "written" });
      assert.deepEqual(await readDocument(`unsafe/doc-${index}`), { n: { stringValue: "1" } });
    }
    assert.deepEqual(tree(dataFolder).filter((p) => p.startsWith("mutations")), beforeTree);
    assert.ok(!existsSync(path.join(dataFolder, "x")) && !existsSync(path.join(dataFolder, "mutations", "x")));
  });

  it("opens the history from the application menu with the change and its diff, past damaged lines", async () => {
    appendFileSync(dayFile, "{damaged line\nnull\n");
    const [line] = readFileSync(dayFile, "utf8").split("\n");
    const { id } = JSON.parse(line);
    execFileSync("/usr/bin/python3", [MENU_TREE, "choose", String(app.pid()), "Help", "View Mutation History..."], { encoding: "utf8", timeout: 20000 });
    const row = `[data-testid=mutation-row][data-entry-id="${id}"]`;
    await app.waitForSelector(row, 20000);
    assert.equal(await app.driver.execute("return document.querySelectorAll('[data-testid=mutation-row]').length"), 1);
    assert.equal(await app.driver.execute(`return document.querySelector('${row} [data-testid=mutation-path]').textContent`), "journal/ada");
    await app.driver.click(`${row} [data-testid=mutation-row-toggle]`);
    const diffLines = "return [...document.querySelectorAll('[data-testid=mutation-section-diff-text] .cm-line')].map((l) => l.textContent)";
    const diff = await waitFor(async () => {
      const lines = await app.driver.execute(diffLines);
      return lines.length > 0 && lines;
    }, { what: "the diff of the open row", timeoutMs: 10000 });
    assert.deepEqual(diff, ["+ {", '+   "name": "Ada"', "+ }"]);
  });
});
