// The Auth users page in Chromium against the suite's real Auth emulator: the seeded users, search,
// sort, selection under a filter, an in-place rename, the majority toggle, deletions (one of them
// failed in the browser's network layer) and an id holding path characters opened from the table
// and from the command menu. The same service in live mode, its Identity Toolkit address pointed at
// the emulator and its tokens handed out by a loopback token server.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { OWNER_HEADERS, emulatorUrl, requestJson } from "../harness/index.mjs";
import { openConnected, serveStatic, useBrowserAndEmulators } from "./fixture.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const distDir = path.resolve(here, "../../dist");
const SPECIAL_ID = "ops/team?lead#1 100%";

const env = useBrowserAndEmulators();
let app;
let photos;
let page;
const photoRequests = [];
let tokens;
let liveDir;
let livePage;
// The token server's answers in turn: a token the emulator refuses, then the emulator's own.
const tokenRequests = [];
let tokenQueue = [];

// A one-pixel PNG.
const PIXEL = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64");

const authApi = (operation) => emulatorUrl(env.suite, "auth", `/identitytoolkit.googleapis.com/v1/projects/${env.suite.projectId}/${operation}`);
const lookup = async (uid) => (await requestJson("POST", authApi("accounts:lookup"), { localId: [uid] }, OWNER_HEADERS)).users?.[0];
const createUsers = (users) => requestJson("POST", authApi("accounts:batchCreate"), { users }, OWNER_HEADERS);


before(async () => {
  await env.ready();
  assert.ok(existsSync(path.join(distDir, "index.html")), "the web interface is not built: run `npm run build` first");
  app = await serveStatic(distDir);
  photos = http.createServer((req, res) => {
    photoRequests.push({ path: req.url, referer: req.headers.referer });
    res.writeHead(200, { "Content-Type": "image/png" });
    res.end(PIXEL);
  });
  await new Promise((resolve) => photos.listen(0, "127.0.0.1", resolve));
  const photoUrl = `http://127.0.0.1:${photos.address().port}/alice.png`;
  await requestJson("POST", authApi("accounts:update"), { localId: "alice", photoUrl }, OWNER_HEADERS);

  page = await openConnected(env, app.origin, env.suite.emulators.ui.port);
  await page.waitForFunction(() => document.querySelector('[data-testid="nav-auth"]')?.getAttribute("aria-disabled") !== "true");
  await page.getByTestId("nav-auth").click();
  await row("alice").waitFor({ timeout: 15000 });
});

after(async () => {
  await app?.close();
  await livePage?.close();
  await new Promise((resolve) => (photos ? photos.close(resolve) : resolve()));
  await new Promise((resolve) => (tokens ? tokens.close(resolve) : resolve()));
  if (liveDir) rmSync(liveDir, { recursive: true, force: true });
});

function row(uid) {
  return page.locator(`[data-testid="auth-user-row"][data-uid="${uid.replace(/["\\]/g, "\\$&")}"]`);
}
const shownUids = () => page.$$eval('[data-testid="auth-user-row"]', (rows) => rows.map((r) => r.dataset.uid));

// An emptied filter field is closed with Escape, so the next filter opens a fresh one.
async function setFilter(text) {
  const input = page.getByTestId("filter-input");
  if ((await input.count()) === 0) await page.getByTestId("filter-toggle-button").click();
  await input.fill(text);
  if (text === "") {
    await input.press("Escape");
    await input.waitFor({ state: "detached" });
  }
}

async function waitForUids(predicate, message) {
  const deadline = Date.now() + 15000;
  let uids = [];
  while (Date.now() < deadline) {
    uids = await shownUids();
    if (predicate(uids)) return uids;
    await page.waitForTimeout(100);
  }
  assert.fail(`${message}: ${JSON.stringify(uids)}`);
}

const selectBox = (uid) => row(uid).locator('input[type="checkbox"]');

async function clearSelection() {
  const all = page.getByRole("checkbox", { name: "Select all", exact: true });
  if (await all.isChecked()) await all.uncheck();
  else if (await all.evaluate((el) => el.indeterminate)) {
    await all.check();
    await all.uncheck();
  }
}

test("lists the seeded users with providers, verified marks, a dimmed disabled user and the photo without a referrer", async () => {
  const uids = await shownUids();
  for (const uid of ["alice", "bob", "carol", "dave", "erin", "frank", SPECIAL_ID]) assert.ok(uids.includes(uid), uid);
  assert.deepEqual(
    await row("frank").locator("[data-provider-id]").evaluateAll((icons) => icons.map((i) => [i.dataset.providerId, i.getAttribute("aria-label")])),
    [["google.com", "Google"], ["github.com", "GitHub"]],
  );
  assert.equal(await row("bob").locator("[data-provider-id]").getAttribute("data-provider-id"), "phone");
  assert.equal(await row("alice").getByTestId("email-verified").count(), 1);
  assert.equal(await row("carol").getByTestId("email-verified").count(), 0);
  assert.equal(await row("carol").getAttribute("data-disabled"), "true");
  assert.equal(await row("carol").evaluate((el) => getComputedStyle(el).opacity), "0.5");

  const photo = row("alice").getByTestId("user-avatar-photo");
  await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await photo.elementHandle());
  assert.equal(await photo.getAttribute("referrerpolicy"), "no-referrer");
  assert.ok(photoRequests.length > 0 && photoRequests.every((r) => r.referer === undefined), JSON.stringify(photoRequests));

  // The table's one tooltip names what the pointer is on, row after row.
  const tooltip = page.getByRole("tooltip");
  await row("frank").locator('[data-provider-id="github.com"]').hover();
  await waitFor(async () => (await tooltip.textContent().catch(() => "")) === "GitHub", "the GitHub tooltip");
  await row("alice").getByTestId("email-verified").hover();
  await waitFor(async () => (await tooltip.textContent().catch(() => "")) === "Email Verified", "the verified mark's tooltip");
  await page.mouse.move(0, 0);
  await tooltip.waitFor({ state: "detached" });
});

test("search by a negated term and by a provider id, sort by name, and a shift-selection under a filter", async () => {
  await setFilter("-alice");
  await waitForUids((uids) => !uids.includes("alice") && uids.includes("bob") && uids.includes(SPECIAL_ID), "negated filter");
  await setFilter("google.com");
  await waitForUids((uids) => uids.length === 1 && uids[0] === "frank", "provider filter");

  // The rows the one-row result left unused show other users again and act on what they show:
  // a click opens that user, the name's editor holds that user's name.
  await setFilter("-frank");
  await waitForUids((uids) => uids.includes("bob") && !uids.includes("frank"), "rows filled again");
  await row("bob").locator('[data-auth-field="createdAt"]').click();
  await page.getByTestId("auth-form-uid").waitFor();
  assert.equal(await page.getByTestId("auth-form-uid").inputValue(), "bob");
  await page.keyboard.press("Escape");
  await page.getByTestId("auth-user-drawer").waitFor({ state: "detached" });
  await row("alice").getByTestId("auth-inline-displayName").click();
  assert.equal(await row("alice").getByTestId("auth-inline-displayName").locator("input").inputValue(), "Alice Example");
  await page.keyboard.press("Escape");

  await setFilter("");
  await page.getByRole("button", { name: "Display Name" }).click();
  const named = (await shownUids()).filter((uid) => ["alice", "bob", "carol", "dave", "frank"].includes(uid));
  assert.deepEqual(named, ["alice", "bob", "carol", "dave", "frank"]);

  // Under a filter that hides carol, a shift-click from bob to dave selects the shown users between.
  await setFilter("-carol");
  await waitForUids((uids) => !uids.includes("carol") && uids.includes("bob"), "carol hidden");
  await row("bob").hover();
  await selectBox("bob").click();
  await row("dave").hover();
  await selectBox("dave").click({ modifiers: ["Shift"] });
  assert.equal(await selectBox("bob").isChecked(), true);
  assert.equal(await selectBox("dave").isChecked(), true);
  const deleteButton = page.locator("#action-buttons").getByRole("button", { name: "Delete" });
  assert.match(await deleteButton.textContent(), /2/);
  await setFilter("");
  await waitForUids((uids) => uids.includes("carol"), "carol back");
  assert.equal(await selectBox("carol").isChecked(), false, "carol was hidden, so not selected");
  await clearSelection();
});

test("an in-place rename reaches the emulator, and emptying the name removes it", async () => {
  // The name shows as text; a click turns it into an input holding it.
  const cell = row("dave").getByTestId("auth-inline-displayName");
  const input = cell.locator("input");
  await cell.click();
  assert.equal(await input.inputValue(), "Dave Example");
  await input.fill("Dave Renamed");
  await input.press("Enter");
  await waitFor(async () => (await lookup("dave")).displayName === "Dave Renamed", "dave renamed in the emulator");
  await waitFor(async () => (await input.count()) === 0 && (await cell.textContent()) === "Dave Renamed", "the table shows the new name");

  await cell.click();
  await input.fill("");
  await input.press("Enter");
  await waitFor(async () => (await lookup("dave")).displayName === undefined, "dave's name removed in the emulator");
});

test("the majority toggle enables when half are disabled and disables when fewer are", async () => {
  await clearSelection();
  await row("alice").hover();
  await selectBox("alice").check();
  await selectBox("carol").check();
  const actions = page.locator("#action-buttons");
  await actions.getByRole("button", { name: "Enable" }).click();
  await waitFor(async () => (await lookup("carol")).disabled !== true, "carol enabled");
  assert.equal((await lookup("alice")).disabled, false);

  await requestJson("POST", authApi("accounts:update"), { localId: "carol", disableUser: true }, OWNER_HEADERS);
  await selectBox("erin").check();
  await actions.getByRole("button", { name: "Disable" }).click();
  await waitFor(async () => (await lookup("alice")).disabled === true && (await lookup("erin")).disabled === true, "all three disabled");
  // Leave them enabled for the tests that follow.
  await actions.getByRole("button", { name: "Enable" }).click();
  await waitFor(async () => (await lookup("alice")).disabled === false, "enabled again");
  await clearSelection();
});

async function selectByFilter(filter, uids) {
  await setFilter(filter);
  await waitForUids((shown) => shown.length === uids.length && uids.every((uid) => shown.includes(uid)), `filter ${filter}`);
  await page.getByRole("checkbox", { name: "Select all", exact: true }).check();
}

test("deletes three selected users after confirmation", async () => {
  await createUsers([1, 2, 3].map((n) => ({ localId: `del-${n}`, email: `del-${n}@test.dev` })));
  await showUsersMadeElsewhere("del-3");
  await selectByFilter("del-", ["del-1", "del-2", "del-3"]);
  await page.locator("#action-buttons").getByRole("button", { name: "Delete" }).click();
  const dialog = page.getByTestId("delete-users-dialog");
  await dialog.waitFor();
  assert.match(await dialog.textContent(), /Delete 3 Users/);
  assert.match(await dialog.textContent(), /delete 3 users\?/);
  await page.getByTestId("delete-users-confirm").click();
  await dialog.waitFor({ state: "detached" });
  await waitForUids((uids) => uids.length === 0, "deleted users leave the table");
  for (const n of [1, 2, 3]) assert.equal(await lookup(`del-${n}`), undefined);
  await setFilter("");
});

test("one delete of three failing in the network keeps that user in the dialog; Delete again completes", async () => {
  await createUsers([1, 2, 3].map((n) => ({ localId: `fail-${n}`, email: `fail-${n}@test.dev` })));
  await showUsersMadeElsewhere("fail-3");
  await selectByFilter("fail-", ["fail-1", "fail-2", "fail-3"]);
  const failing = (route) => {
    const body = route.request().postDataJSON();
    return body?.localId === "fail-2" ? route.abort("failed") : route.continue();
  };
  await page.route("**/accounts:delete", failing);
  await page.locator("#action-buttons").getByRole("button", { name: "Delete" }).click();
  await page.getByTestId("delete-users-confirm").click();
  const error = page.getByTestId("delete-users-error");
  await error.waitFor({ timeout: 15000 });
  assert.match(await error.textContent(), /fail-2/);
  await waitForUids((uids) => uids.length === 1 && uids[0] === "fail-2", "the other two leave the table");
  assert.match(await page.getByTestId("delete-users-dialog").textContent(), /fail-2@test\.dev/);

  await page.unroute("**/accounts:delete", failing);
  await page.getByTestId("delete-users-confirm").click();
  await page.getByTestId("delete-users-dialog").waitFor({ state: "detached" });
  await waitForUids((uids) => uids.length === 0, "fail-2 deleted");
  assert.equal(await lookup("fail-2"), undefined);
  await setFilter("");
});

test("an id holding '/', '?', '#', '%' and a blank opens from the table and from the command menu", async () => {
  await row(SPECIAL_ID).click();
  const drawer = page.getByTestId("auth-user-drawer");
  await page.getByTestId("auth-form-uid").waitFor();
  assert.equal(await page.getByTestId("auth-form-uid").inputValue(), SPECIAL_ID);
  await page.keyboard.press("Escape");
  await drawer.waitFor({ state: "detached" });

  await page.keyboard.press("Control+k");
  const input = page.getByTestId("command-menu-input");
  await input.waitFor();
  await input.fill("Ops Lead");
  await page.getByRole("option", { name: /ops@example\.com/ }).waitFor();
  await input.press("Enter");
  await page.getByTestId("auth-form-uid").waitFor();
  assert.equal(await page.getByTestId("auth-form-uid").inputValue(), SPECIAL_ID);
  await page.keyboard.press("Escape");
  await drawer.waitFor({ state: "detached" });
});

// The users are fetched again when the window comes back online, so users made behind the page's
// back appear; repeated, since fetches within two seconds of another are merged.
async function showUsersMadeElsewhere(uid) {
  await waitFor(async () => {
    if ((await row(uid).count()) > 0) return true;
    await page.evaluate(() => window.dispatchEvent(new Event("online")));
    await page.waitForTimeout(500);
    return (await row(uid).count()) > 0;
  }, `${uid} appears`);
}

async function waitFor(check, message) {
  const deadline = Date.now() + 15000;
  while (Date.now() < deadline) {
    if (await check()) return;
    await page.waitForTimeout(100);
  }
  assert.fail(message);
}

// Google's token endpoint, played on loopback; the page reaches it through the HTTP client plug-in.
async function startTokenServer() {
  const server = http.createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      const cors = { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "*" };
      if (req.method === "OPTIONS") return res.writeHead(204, cors).end();
      tokenRequests.push(new URLSearchParams(body).get("refresh_token"));
      res.writeHead(200, { ...cors, "Content-Type": "application/json" });
      res.end(JSON.stringify({ access_token: tokenQueue.shift() ?? "owner", expires_in: 3600 }));
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return server;
}

async function openLivePage() {
  tokens = await startTokenServer();
  liveDir = mkdtempSync(path.join(os.tmpdir(), "tarnel-auth-live-"));
  const settings = {
    VITE_IDENTITY_TOOLKIT_BASE_URL: emulatorUrl(env.suite, "auth", "/identitytoolkit.googleapis.com"),
    VITE_GOOGLE_OAUTH_TOKEN_URL: `http://127.0.0.1:${tokens.address().port}/token`,
    VITE_FIREBASE_CLI_CLIENT_ID: "client-id",
    VITE_FIREBASE_CLI_CLIENT_SECRET: "client-secret",
    VITE_FIREBASE_MANAGEMENT_API_URL: "",
  };
  await build({
    entryPoints: [path.join(here, "auth-live-client.mjs")],
    bundle: true,
    format: "esm",
    target: "es2022",
    outfile: path.join(liveDir, "client.js"),
    logLevel: "error",
    define: Object.fromEntries(Object.entries(settings).map(([name, value]) => [`import.meta.env.${name}`, JSON.stringify(value)])),
  });
  writeFileSync(path.join(liveDir, "index.html"), '<!doctype html><meta charset="utf-8"><p id="status">loading</p><script type="module" src="/client.js"></script>');
  const server = await serveStatic(liveDir);
  const live = await env.newPage();
  await live.goto(`${server.origin}/`);
  await live.waitForFunction(() => document.getElementById("status")?.textContent === "ready");
  return { page: live, close: () => server.close() };
}

test("live mode: a refused token is refreshed once and the request sent once more; the listing follows every page", async () => {
  livePage = await openLivePage();
  tokenQueue = ["stale-token"];
  const all = (await lookupAll()).sort();
  const listing = await livePage.page.evaluate(([projectId]) => window.tarnelAuthLive.listAll(projectId, 3), [env.suite.projectId]);
  assert.deepEqual([...listing.uids].sort(), all);
  assert.equal(listing.truncated, false);
  assert.deepEqual(tokenRequests, ["refresh-dev", "refresh-dev"], "one refresh after the refusal");
  const base = emulatorUrl(env.suite, "auth", "/identitytoolkit.googleapis.com/v1/projects/");
  const calls = listing.sent.filter((s) => s.url.startsWith(base));
  assert.equal(listing.sent.length - calls.length, 2, "the two token requests also went through the plug-in");
  assert.deepEqual([calls[0].authorization, calls[0].status], ["Bearer stale-token", 401]);
  assert.deepEqual(calls.slice(1).map((s) => s.authorization), Array(calls.length - 1).fill("Bearer owner"));
  assert.equal(calls[1].url, calls[0].url, "the refused request is sent again");
  const pages = calls.slice(1);
  assert.ok(pages.length >= Math.ceil(all.length / 3), `${pages.length} pages of three for ${all.length} users`);
  assert.ok(pages.every((s) => new URL(s.url).searchParams.get("maxResults") === "3"));
  assert.ok(pages.slice(1).every((s) => new URL(s.url).searchParams.get("nextPageToken")), "later pages carry the token");
});

test("live mode: a user created with claims and disabled reads back with both", async () => {
  const made = await livePage.page.evaluate(
    ([projectId]) =>
      window.tarnelAuthLive.createAndRead(projectId, { uid: "live-made", email: "live@test.dev", password: "secret-1", disabled: true, customClaims: { role: "admin" } }),
    [env.suite.projectId],
  );
  assert.deepEqual(made, { disabled: true, claims: { role: "admin" }, email: "live@test.dev" });
  const stored = await lookup("live-made");
  assert.equal(stored.disabled, true);
  assert.deepEqual(JSON.parse(stored.customAttributes), { role: "admin" });
});

async function lookupAll() {
  const answer = await requestJson("GET", authApi("accounts:batchGet?maxResults=1000"), undefined, OWNER_HEADERS);
  return (answer.users ?? []).map((u) => u.localId);
}
