import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { basename } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp } from "./lib/app.mjs";
import { waitFor } from "./lib/webdriver.mjs";
import { shownWindows, windowProperty } from "./lib/x11.mjs";

async function invoke(driver, command, args = {}) {
  return driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__TARNEL__.invoke(arguments[0], arguments[1]).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    [command, args],
  );
}

// The WebKit web process started below `pid` (directly or through a sandbox launcher).
function webProcessOf(pid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // ended while the list was read
    }
  }
  const below = (child) => child === pid || (parents.has(child) && child > 1 && below(parents.get(child)));
  for (const child of parents.keys()) {
    if (child === pid || !below(child)) continue;
    try {
      if (basename(readFileSync(`/proc/${child}/cmdline`, "utf8").split("\0")[0]) === "WebKitWebProcess") return child;
    } catch {
      // ended
    }
  }
  throw new Error("the web process was not found");
}

describe("the desktop executable", () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => {
    await app?.close();
  });

  it("renders the web interface from its embedded assets in the main window", async () => {
    await app.waitForSelector("[data-testid=app-root]");
    // The shell keeps the address on the active tab's path; with no project that is the settings page.
    await waitFor(() => app.driver.execute('return location.pathname === "/settings"'), { timeoutMs: 15000, what: "the settings route" });
    assert.equal(await app.driver.title(), "Tarnel");
    const page = await app.driver.execute(`return {
      url: location.href,
      tabs: document.querySelectorAll("[data-testid=workspace-tab]").length,
      rootClass: document.documentElement.className,
      scripts: [...document.querySelectorAll("script[type=module]")].map((s) => s.src),
      styled: getComputedStyle(document.body).display,
    }`);
    assert.equal(page.url, "tarnel://localhost/settings");
    assert.equal(page.tabs, 1);
    assert.equal(page.rootClass, "tarnel dark");
    assert.ok(page.scripts.every((src) => src.startsWith("tarnel://localhost/assets/")), page.scripts.join());
  });

  it("shows the built-in icon and the dark theme variant on its window, and answers the application's facts", async () => {
    await app.waitForSelector("[data-testid=app-root]");
    const [main] = await waitFor(() => shownWindows(app.pid()), { what: "the main window on the X server" });
    assert.match(windowProperty(main, "_NET_WM_ICON"), /^_NET_WM_ICON\(CARDINAL\) = \s*Icon \(32 x 32\):/);
    assert.equal(windowProperty(main, "_GTK_THEME_VARIANT"), '_GTK_THEME_VARIANT(UTF8_STRING) = "dark"');
    assert.deepEqual(
      [await invoke(app.driver, "plugin:app|name"), await invoke(app.driver, "plugin:app|version"), await invoke(app.driver, "plugin:app|identifier")],
      [{ value: "Tarnel" }, { value: "1.8.0" }, { value: "app.dunmark.tarnel" }],
    );
  });

  it("keeps the theme's text fonts, leaving out those the machine lacks ahead of the first it has", async () => {
    await waitFor(() => app.driver.execute('return document.documentElement.style.getPropertyValue("--font-sans") !== ""'), {
      what: "the window's settled font list",
    });
    const fonts = await app.driver.executeAsync(`const done = arguments[arguments.length - 1];
      const theme = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules]).flatMap((rule) => rule.cssRules ? [...rule.cssRules] : [rule])
        .map((rule) => rule.style?.getPropertyValue("--font-sans").trim()).find(Boolean);
      const used = getComputedStyle(document.documentElement).getPropertyValue("--font-sans").trim();
      const split = (list) => list.split(",").map((family) => family.trim().replace(/^"(.*)"$/, "$1"));
      const has = (family) => ["sans-serif", "system-ui"].includes(family) ? Promise.resolve(true) : new FontFace("probe", 'local("' + family + '")').load().then(() => true, () => false);
      const dropped = split(theme).slice(0, split(theme).length - split(used).length);
      Promise.all([...dropped, split(used)[0]].map(has)).then((found) => done({ theme, used, dropped, found }), (error) => done({ error: String(error) }));`);
    assert.ok(fonts.theme && fonts.used, JSON.stringify(fonts));
    assert.ok(fonts.theme.endsWith(fonts.used), JSON.stringify(fonts));
    // Every family left out draws nothing here, and the list now starts with one that does.
    assert.deepEqual(fonts.found, [...fonts.dropped.map(() => false), true], JSON.stringify(fonts));
  });

  it("has its web process paint on the CPU where GL would run in software, and shows its frames without GL", async (t) => {
    const renderNode = existsSync("/dev/dri") && readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
    // The variables are the user's to set; a value of their own passes through untouched.
    const own =
      process.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING ??
      process.env.WEBKIT_DISABLE_DMABUF_RENDERER ??
      (process.env.LIBGL_ALWAYS_SOFTWARE ? "set" : undefined);
    if (own !== undefined) return t.skip("the user's own painting choice is set");
    const webProcess = webProcessOf(app.pid());
    const environment = readFileSync(`/proc/${webProcess}/environ`, "utf8").split("\0");
    assert.equal(environment.includes("WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"), !renderNode);
    assert.equal(environment.includes("WEBKIT_DISABLE_DMABUF_RENDERER=1"), !renderNode);
  });

  it("answers an unknown route with the entry page", async () => {
    const status = await app.driver.executeAsync(`const done = arguments[arguments.length - 1];
      fetch("/some/route/of/the/interface").then(async (r) => done({ ok: r.ok, type: r.headers.get("content-type"), body: await r.text() }), (e) => done({ error: String(e) }));`);
    assert.equal(status.ok, true, JSON.stringify(status));
    assert.match(status.type, /^text\/html/);
    assert.match(status.body, /<div id="root"><\/div>/);
  });
});
