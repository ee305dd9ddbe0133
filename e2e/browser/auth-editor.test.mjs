// The user editor drawer in Chromium against the suite's real Auth emulator: a user created with
// providers, claims and a phone factor; three users at once with auto-fill; a bulk creation with
// ids already taken; the checks that write nothing; a change of user id that keeps every part of
// the user, refuses a taken id and, failing halfway, puts the old user back; an update that keeps
// the password hash; the JSON view.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { OWNER_HEADERS, emulatorUrl, requestJson } from "../harness/index.mjs";
import { openConnected, serveStatic, useBrowserAndEmulators } from "./fixture.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const distDir = path.resolve(here, "../../dist");

const env = useBrowserAndEmulators();
let app;
let page;
const writes = [];

const authApi = (operation) => emulatorUrl(env.suite, "auth", `/identitytoolkit.googleapis.com/v1/projects/${env.suite.projectId}/${operation}`);
const lookup = async (uid) => (await requestJson("POST", authApi("accounts:lookup"), { localId: [uid] }, OWNER_HEADERS)).users?.[0];
const allUsers = async () => (await requestJson("GET", authApi("accounts:batchGet?maxResults=1000"), undefined, OWNER_HEADERS)).users ?? [];
async function createUsers(users) {
  const answer = await requestJson("POST", authApi("accounts:batchCreate"), { users }, OWNER_HEADERS);
  assert.deepEqual(answer.error ?? [], [], "every seeded user made");
}


before(async () => {
  await env.ready();
  assert.ok(existsSync(path.join(distDir, "index.html")), "the web interface is not built: run `npm run build` first");
  app = await serveStatic(distDir);
  await createUsers([
    {
      localId: "mover",
      email: "mover@test.dev",
      emailVerified: true,
      rawPassword: "mover-pass-1",
      displayName: "Mover",
      disabled: true,
      customAttributes: JSON.stringify({ role: "admin" }),
      providerUserInfo: [{ providerId: "github.com", rawId: "gh-mover", email: "mover@test.dev" }],
      mfaInfo: [{ mfaEnrollmentId: "mover-phone", displayName: "Work", phoneInfo: "+15555550142" }],
    },
  ]);
  page = await openConnected(env, app.origin, env.suite.emulators.ui.port);
  page.on("request", (request) => {
    if (/accounts(:update|:delete)?$/.test(new URL(request.url()).pathname) && request.method() === "POST") writes.push(request.url());
  });
  await page.waitForFunction(() => document.querySelector('[data-testid="nav-auth"]')?.getAttribute("aria-disabled") !== "true");
  await page.getByTestId("nav-auth").click();
  await row("mover").waitFor({ timeout: 15000 });
});

after(async () => {
  await app?.close();
});

const row = (uid) => page.locator(`[data-testid="auth-user-row"][data-uid="${uid}"]`);
const drawer = () => page.getByTestId("auth-user-drawer");
const drawerError = () => page.getByTestId("auth-user-drawer-error");

// A test that failed may have left the drawer open.
async function ensureClosed() {
  if ((await drawer().count()) > 0) await closeDrawer();
}
async function openNew() {
  await ensureClosed();
  await page.getByRole("button", { name: "Add User" }).first().click();
  await drawer().waitFor();
}
async function openUser(uid) {
  await ensureClosed();
  await row(uid).click();
  await page.getByTestId("auth-form-uid").waitFor();
  assert.equal(await page.getByTestId("auth-form-uid").inputValue(), uid);
}
async function closeDrawer() {
  await drawer().getByRole("button", { name: /^(Cancel|Close)$/ }).last().click();
  await drawer().waitFor({ state: "detached" });
}
const setClaims = async (text) => {
  const editor = page.locator('[data-testid="auth-form-claims"] .cm-content');
  await editor.click();
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Delete");
  if (text) await editor.fill(text);
};
const save = () => page.getByTestId("auth-user-save").click();
async function addProvider(name) {
  await page.getByTestId("auth-add-provider").click();
  await page.getByRole("menuitem", { name }).click();
}

async function waitFor(check, message, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await check()) return;
    await page.waitForTimeout(100);
  }
  assert.fail(message);
}

test("a user created with providers, claims and a phone factor reads back with all of them, also when reopened", async () => {
  await openNew();
  await page.getByTestId("auth-form-uid").fill("made-1");
  await page.getByTestId("auth-form-displayName").fill("Made One");
  await page.getByTestId("auth-form-email").fill("made-1@test.dev");
  await page.getByTestId("auth-provider-password").fill("made-pass-1");
  await addProvider("GitHub");
  await page.getByTestId("auth-add-factor").click();
  await page.getByTestId("auth-mfa-phone").fill("+15555550177");
  await setClaims('{"role": "admin"}');
  await save();
  await drawer().waitFor({ state: "detached", timeout: 15000 });

  const made = await lookup("made-1");
  assert.deepEqual(JSON.parse(made.customAttributes), { role: "admin" });
  assert.deepEqual(made.providerUserInfo.map((p) => p.providerId).sort(), ["github.com", "password"]);
  assert.equal(made.mfaInfo[0].phoneInfo, "+15555550177");
  assert.match(made.passwordHash, /password=made-pass-1$/);

  await row("made-1").waitFor();
  await openUser("made-1");
  assert.match(await page.locator('[data-testid="auth-form-claims"] .cm-content').textContent(), /"role": "admin"/);
  assert.equal(await page.getByTestId("auth-mfa-phone").inputValue(), "+15555550177");
  assert.equal(await page.locator("[data-provider-chip]").count(), 2);
  assert.equal(await page.getByTestId("auth-user-save").isDisabled(), true, "nothing changed yet");
  await closeDrawer();
});

test("x3 with auto-fill makes three users with expanded e-mails, names and avatars", async () => {
  const before = new Set((await allUsers()).map((u) => u.localId));
  await openNew();
  await page.getByTestId("auth-multiplier").click();
  await page.getByRole("menuitem", { name: "x3", exact: true }).click();
  await page.getByTestId("auth-auto-fill").click();
  assert.equal(await page.getByTestId("auth-user-drawer-title").textContent(), "Add New Users (3)");
  const email = await page.getByTestId("auth-form-email").inputValue();
  assert.match(email, /^[a-z]+\.[a-z]+\.\[1-3\]@example\.com$/);
  await page.getByRole("button", { name: "Create 3 Users" }).click();
  await drawer().waitFor({ state: "detached", timeout: 15000 });
  const made = (await allUsers()).filter((u) => !before.has(u.localId));
  assert.equal(made.length, 3);
  const base = email.replace("[1-3]", "");
  assert.deepEqual(made.map((u) => u.email).sort(), [1, 2, 3].map((n) => base.replace("@", `${n}@`)));
  assert.deepEqual(made.map((u) => u.displayName.replace(/^\S+ \S+ /, "")).sort(), ["1", "2", "3"]);
  assert.deepEqual(made.map((u) => u.photoUrl.match(/\/AV(\d+)\.png$/)?.[1]).sort(), ["1", "2", "3"]);
  assert.ok(made.every((u) => u.passwordHash?.endsWith("password=velmoric582")));
});

test("five users of which two ids are taken: the error counts and names the two, three are made", async () => {
  await createUsers([{ localId: "five-2" }, { localId: "five-4" }]);
  await openNew();
  await page.getByTestId("auth-form-uid").fill("five-[1-5]");
  await page.getByTestId("auth-form-email").fill("five-[1-5]@test.dev");
  await page.getByTestId("auth-provider-password").fill("five-pass-1");
  await page.getByRole("button", { name: "Create 5 Users" }).click();
  await drawerError().waitFor({ timeout: 15000 });
  assert.match(await drawerError().textContent(), /^Failed to create 2 user\(s\): User 2: .+; User 4: .+$/);
  for (const n of [1, 3, 5]) assert.equal((await lookup(`five-${n}`)).email, `five-${n}@test.dev`);
  for (const n of [2, 4]) assert.equal((await lookup(`five-${n}`)).email, undefined);
  await closeDrawer();
});

test("each failing check shows its text and writes nothing", async () => {
  const cases = [
    { claims: "[1, 2]", message: 'Custom claims must be a JSON object (e.g., {"role": "admin"})' },
    { claims: "{not json", message: "Invalid JSON in custom claims" },
    { email: "not-an-email", message: "Invalid email" },
    { password: "", message: "Password is required for Email/Password provider" },
  ];
  for (const c of cases) {
    await openNew();
    await page.getByTestId("auth-form-email").fill(c.email ?? "checked@test.dev");
    await page.getByTestId("auth-provider-password").fill(c.password ?? "checked-pass-1");
    if (c.claims) await setClaims(c.claims);
    const writesBefore = writes.length;
    await save();
    await drawerError().waitFor();
    assert.equal(await drawerError().textContent(), c.message);
    assert.equal(writes.length, writesBefore, `no write for ${c.message}`);
    await closeDrawer();
  }
});

async function changeUid(from, to) {
  await openUser(from);
  await page.getByTestId("auth-form-uid").fill(to);
  await save();
  await page.getByTestId("auth-uid-change-dialog").waitFor();
  await page.getByTestId("auth-uid-change-confirm").click();
}

test("a UID change moves a disabled user with claims, a provider and a factor; the drawer stays on the new id", async () => {
  await changeUid("mover", "mover-2");
  await waitFor(async () => decodeURIComponent(page.url()).endsWith("/auth/edit/mover-2"), "the drawer on the new id's route");
  await waitFor(async () => await page.getByTestId("auth-user-save").isDisabled(), "the drawer loaded with the recreated user");
  assert.equal(await page.getByTestId("auth-form-uid").inputValue(), "mover-2");
  assert.equal(await lookup("mover"), undefined);
  const moved = await lookup("mover-2");
  assert.equal(moved.disabled, true);
  assert.equal(moved.email, "mover@test.dev");
  assert.match(moved.passwordHash, /password=mover-pass-1$/);
  assert.deepEqual(JSON.parse(moved.customAttributes), { role: "admin" });
  assert.ok(moved.providerUserInfo.some((p) => p.providerId === "github.com" && p.rawId === "gh-mover"));
  assert.equal(moved.mfaInfo[0].phoneInfo, "+15555550142");
  await closeDrawer();
});

test("a UID change to a taken id says so and writes nothing", async () => {
  const writesBefore = writes.length;
  await changeUid("mover-2", "alice");
  await drawerError().waitFor({ timeout: 15000 });
  assert.match(await drawerError().textContent(), /alice already exists/);
  assert.equal(writes.length, writesBefore);
  assert.equal((await lookup("mover-2")).email, "mover@test.dev");
  assert.equal((await lookup("alice")).email, "alice@example.com");
  await closeDrawer();
});

test("a UID change failing after the delete puts the old user back whole and leaves nothing under the new id", async () => {
  const failLink = (route) => {
    const body = route.request().postDataJSON();
    return body?.localId === "mover-3" && body.linkProviderUserInfo ? route.abort("failed") : route.continue();
  };
  await page.route("**/accounts:update", failLink);
  try {
    await changeUid("mover-2", "mover-3");
    await drawerError().waitFor({ timeout: 15000 });
  } finally {
    await page.unroute("**/accounts:update", failLink);
  }
  assert.equal(await lookup("mover-3"), undefined);
  const back = await lookup("mover-2");
  assert.equal(back.email, "mover@test.dev");
  assert.equal(back.disabled, true);
  assert.deepEqual(JSON.parse(back.customAttributes), { role: "admin" });
  assert.equal(back.mfaInfo[0].phoneInfo, "+15555550142");
  assert.ok(back.providerUserInfo.some((p) => p.providerId === "github.com"));
  // The password still signs in (a disabled user is refused as disabled, not for the password).
  await requestJson("POST", authApi("accounts:update"), { localId: "mover-2", disableUser: false }, OWNER_HEADERS);
  const signIn = emulatorUrl(env.suite, "auth", "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=fake-key");
  const session = await requestJson("POST", signIn, { email: "mover@test.dev", password: "mover-pass-1", returnSecureToken: true });
  assert.equal(session.localId, "mover-2");
  await closeDrawer();
});

test("an update not touching the password keeps hash and salt; the JSON view never shows them", async () => {
  const before = await lookup("alice");
  await openUser("alice");
  await page.getByTestId("auth-form-displayName").fill("Alice Renamed");
  await save();
  await drawer().waitFor({ state: "detached", timeout: 15000 });
  const after = await lookup("alice");
  assert.equal(after.displayName, "Alice Renamed");
  assert.equal(after.passwordHash, before.passwordHash);
  assert.equal(after.salt, before.salt);

  await openUser("alice");
  await page.getByTestId("auth-toggle-json").click();
  const json = page.getByTestId("auth-user-json");
  await json.waitFor();
  const text = await json.textContent();
  assert.match(text, /"passwordHash": "\[REDACTED\]"/);
  assert.ok(!text.includes(after.salt) && !text.includes("password="), "no hash or salt in the JSON view");
  assert.match(page.url(), /view=json/);
  await page.getByTestId("auth-toggle-json").click();
  await page.getByTestId("auth-form-uid").waitFor();
  await closeDrawer();
});

test("a range over 1,000 users asks first; cancelled, nothing is written", async () => {
  await openNew();
  await page.getByTestId("auth-form-uid").fill("big-[1-1001]");
  await page.getByTestId("auth-form-email").fill("big-[1-1001]@test.dev");
  await page.getByTestId("auth-provider-password").fill("big-pass-1");
  const writesBefore = writes.length;
  await page.getByRole("button", { name: "Create 1001 Users" }).click();
  const ask = page.getByTestId("confirm-dialog");
  await ask.waitFor();
  assert.match(await ask.textContent(), /1001 users/);
  await ask.getByRole("button", { name: "Cancel" }).click();
  await ask.waitFor({ state: "detached" });
  assert.equal(writes.length, writesBefore);
  assert.equal(await lookup("big-1"), undefined);
  await closeDrawer();
});

async function toggleReadOnly() {
  await page.getByTestId("project-switcher").click({ button: "right" });
  await page.getByRole("menuitemcheckbox", { name: "Read-only" }).or(page.getByRole("menuitem", { name: "Read-only" })).click();
}

test("on a read-only connection the drawer shows the user with no control that writes", async () => {
  await ensureClosed();
  await toggleReadOnly();
  try {
    await page.getByRole("button", { name: "Add User" }).waitFor({ state: "detached" });
    await openUser("made-1");
    assert.equal(await page.getByTestId("auth-user-drawer-title").textContent(), "User Details");
    for (const id of ["auth-user-save", "auth-add-provider", "auth-add-factor", "auth-form-emailVerified"]) {
      assert.equal(await page.getByTestId(id).count(), 0, id);
    }
    for (const id of ["auth-form-uid", "auth-form-displayName", "auth-form-email", "auth-mfa-phone"]) {
      assert.equal(await page.getByTestId(id).evaluate((input) => input.readOnly), true, id);
    }
    assert.deepEqual(await drawer().locator("footer button, [data-slot=drawer-footer] button").allTextContents(), ["Close"]);
    await closeDrawer();
  } finally {
    await toggleReadOnly();
  }
});
