// Driving the application's page through its own elements from a desktop test.
import { waitFor } from "./webdriver.mjs";

/** Drives the page through its own elements: clicks, the JSON editor, the outcome of a dialog. */
export function pageOf(app) {
  const { driver } = app;
  const exists = (selector) => driver.execute("return document.querySelector(arguments[0]) !== null", [selector]);
  return {
    // Drawers slide in and toasts pass over them: a click waits until no animation moves its
    // target or what holds it, the target has stood still for two frames, and nothing covers its
    // middle. Two frames alone can pass while a drawer still slides in on a busy machine: the press
    // then lands on its button and the release on the backdrop, or the press too, which closes it.
    // A window not yet shown draws no frames; each look gives up after a while so that the next
    // one can see it shown.
    async click(selector, what = selector) {
      await waitFor(() => exists(selector), { what, timeoutMs: 60000 });
      await waitFor(
        () =>
          driver.executeAsync(
            `const [selector, done] = arguments;
             const target = () => document.querySelector(selector);
             const at = () => JSON.stringify(target()?.getBoundingClientRect());
             const moving = () => {
               for (let node = target(); node; node = node.parentElement) {
                 if (node.getAnimations().some((a) => a.playState === "running" && a.effect?.getComputedTiming().endTime !== Infinity)) return true;
               }
               return false;
             };
             const first = at();
             const noFrames = setTimeout(() => done(false), 3000);
             requestAnimationFrame(() => requestAnimationFrame(() => {
               clearTimeout(noFrames);
               const box = target()?.getBoundingClientRect();
               const hit = box && document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
               done(first === at() && !moving() && Boolean(hit) && (target() === hit || target().contains(hit)));
             }));`,
            [selector],
          ),
        { what: `${what} to stand still and uncovered`, timeoutMs: 60000 },
      );
      // The driver's click now and then reaches no element under Xvfb (no click event at all, seen in
      // drawers' footers as they slid in): the element is then clicked directly, so that the test goes
      // on to check what the click does instead of waiting for an effect of a click that never arrived.
      await driver.execute(
        `const selector = arguments[0];
         window.__tarnelClickArrived = false;
         document.removeEventListener("click", window.__tarnelClickSeen, true);
         window.__tarnelClickSeen = (event) => {
           if (event.target instanceof Element && event.target.closest(selector)) window.__tarnelClickArrived = true;
         };
         document.addEventListener("click", window.__tarnelClickSeen, true);`,
        [selector],
      );
      await driver.click(selector);
      const arrived = await driver.executeAsync(
        `const done = arguments[0];
         requestAnimationFrame(() => requestAnimationFrame(() => done(window.__tarnelClickArrived)));`,
      );
      if (!arrived) await driver.execute("document.querySelector(arguments[0])?.click()", [selector]);
    },
    /** Searches the command menu for `query` and takes the first entry once one shows `entryText`. */
    async pickFromCommandMenu(query, entryText) {
      await this.click("[data-testid=command-menu-trigger]");
      // The menu opens with a short animation: type once its input stands still and has the focus.
      await this.click("[data-testid=command-menu-input]", "the command menu's input");
      await waitFor(() => driver.execute('return document.activeElement?.matches("[data-testid=command-menu-input]") ?? false'), {
        what: "the command menu's input to have the focus",
      });
      await driver.type("[data-testid=command-menu-input]", query);
      await waitFor(() => driver.execute('return [...document.querySelectorAll("[role=option]")].some((o) => o.textContent.includes(arguments[0]))', [entryText]), {
        what: `${entryText} among the command menu's entries`,
      });
      await driver.type("[data-testid=command-menu-input]", "\uE007");
    },
    waitFor: (selector, timeoutMs = 30000) => waitFor(() => exists(selector), { what: selector, timeoutMs }),
    waitGone: (selector) => waitFor(async () => !(await exists(selector)), { what: `${selector} to go` }),
    text: (selector) => driver.execute("return document.querySelector(arguments[0])?.innerText ?? null", [selector]),
    // The editor's own view, found from its content element, takes the text as a user's edit.
    setEditorText: (text) =>
      driver.execute(
        `const content = document.querySelector('[data-testid="dialog-body-editor"] .cm-content');
         const view = content.cmTile.root.view;
         view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[0] } });`,
        [text],
      ),
    async outcome() {
      await waitFor(() => exists('[data-testid="dialog-outcome"]'), { what: "the dialog's outcome", timeoutMs: 30000 }).catch(async (error) => {
        const seen = await driver.execute(
          `return { dialogs: [...document.querySelectorAll('[role="dialog"]')].map((d) => d.innerText), at: location.pathname + location.hash,
                    connection: document.querySelector("[data-testid=project-switcher]")?.dataset.connectionId ?? null }`,
        );
        throw new Error(`${error.message}; dialogs open: ${JSON.stringify(seen.dialogs)} at ${seen.at} on ${seen.connection}`);
      });
      return driver.execute(
        `const view = document.querySelector('[data-testid="dialog-outcome"]');
         return { success: view.dataset.success === "true", text: view.innerText };`,
      );
    },
    async closeDialog() {
      await driver.execute(
        `const dialog = document.querySelector('[role="dialog"][data-testid$="-dialog"]');
         [...dialog.querySelectorAll("button")].find((b) => b.innerText.trim() === "Close").click();`,
      );
      await waitFor(async () => !(await exists('[role="dialog"][data-testid$="-dialog"]')), { what: "the dialog to close" });
    },
  };
}

export async function waitForConnection(app, connectionId) {
  await waitFor(
    () => app.driver.execute('return document.querySelector("[data-testid=project-switcher]")?.dataset.connectionId ?? null').then((id) => id === connectionId),
    { timeoutMs: 30000, what: `the current connection to be ${connectionId}` },
  );
}

/**
 * Saves the suite's Emulator UI as the only connection, current and read-write, as the settings
 * page leaves it, reloads and waits until it is current: other suites on the machine may be found
 * first by discovery.
 */
export async function saveSuiteAsCurrent(app, suite) {
  const connectionId = `emu:${suite.projectId}`;
  const saved = { connectionId, projectId: suite.projectId, kind: "emu", ui: suite.emulators.ui, accessMode: "readwrite" };
  await app.waitForSelector("[data-testid=app-root]");
  await app.driver.execute(
    `localStorage.setItem("tarnel:projects", JSON.stringify([arguments[0]]));
     localStorage.setItem("tarnel:currentConnectionId", JSON.stringify(arguments[0].connectionId));
     location.reload();`,
    [saved],
  );
  await waitForConnection(app, connectionId);
  return connectionId;
}

/**
 * Adds the Emulator UI on `port` on the settings page, or picks it when it is saved, and waits until
 * it is current. The window's own discovery may save the port while the test types it (on a loaded
 * machine it often ends after the settings page shows): the Add button then says it is already
 * added, and the port's chip is what is left to press.
 */
export async function switchTo(app, page, port, connectionId) {
  const chip = `[data-testid="settings-emulator-chip-${port}"]`;
  await page.click('[data-testid="nav-settings"]');
  await page.waitFor("#emulator-port");
  const next = await waitFor(
    () =>
      app.driver.execute(
        `if (document.querySelector(arguments[0])) return "saved";
         const field = document.querySelector("#emulator-port");
         if (!field) return null;
         if (field.value !== arguments[1]) {
           // React reads the field through its value setter and an input event.
           Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, arguments[1]);
           field.dispatchEvent(new Event("input", { bubbles: true }));
           return null;
         }
         return document.querySelector("[data-testid=settings-add-emulator]")?.disabled === false ? "add" : null;`,
        [chip, String(port)],
      ),
    { what: `the Add button to take port ${port}, or its chip to show` },
  );
  if (next === "add") await page.click('[data-testid="settings-add-emulator"]');
  await page.click(`${chip} button`);
  await waitForConnection(app, connectionId);
}

