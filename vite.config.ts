import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vite";

const webRoot = fileURLToPath(new URL("./web", import.meta.url));

// Build settings of the web interface: an environment variable of the same name
// at build time overrides the default; an empty client id turns live projects off.
// The client is the Firebase command-line tool's own installed-app client, whose
// refresh tokens live projects reuse.
const buildSettings: Record<string, string> = {
  VITE_FIREBASE_CLI_CLIENT_ID: "563584335869-fgrhgmd47bqnekij5i8b5pr03ho849e6.apps.googleusercontent.com",
  VITE_FIREBASE_CLI_CLIENT_SECRET: "j9iVZfS8kkCEFUPaAeJV0sAi",
  VITE_GOOGLE_OAUTH_TOKEN_URL: "https://oauth2.googleapis.com/token",
  VITE_FIREBASE_MANAGEMENT_API_URL: "https://firebase.googleapis.com",
  // Auth users of live projects; the HTTP allow-list admits this host.
  VITE_IDENTITY_TOOLKIT_BASE_URL: "https://identitytoolkit.googleapis.com",
  // Test users made on emulators: a public collection of 100 avatars (AV1.png to
  // AV100.png), a domain reserved for examples, and the password auto-fill gives.
  VITE_AVATAR_BASE_URL: "https://assets.dunmark.app/avatars",
  VITE_PLACEHOLDER_EMAIL_DOMAIN: "example.com",
  VITE_AUTO_FILL_DEFAULT_PASSWORD: "velmoric582",
  // Usage analytics: the service's US ingestion host; no project key is built in,
  // and without one no event leaves.
  VITE_ANALYTICS_HOST: "https://us.i.posthog.com",
  VITE_ANALYTICS_PROJECT_KEY: "",
  // Bug reports; the same host as the native build's TARNEL_REPORT_SERVICE_URL,
  // whose path the HTTP allow-list admits.
  VITE_REPORT_SERVICE_BASE_URL: "https://reports.dunmark.app",
  VITE_ISSUE_TRACKER_URL: "https://github.com/dunmark/tarnel/issues/new/choose",
};
const define = Object.fromEntries(
  Object.entries(buildSettings).map(([name, value]) => [`import.meta.env.${name}`, JSON.stringify(process.env[name] ?? value)]),
);

const CLASS_VARIANTS = "tailwind-variants";
const CLASS_VARIANTS_DIR = `/node_modules/${CLASS_VARIANTS}/`;

// The widget kit's packages each install their own copy of the class-variant library, and every
// copy carries its own class-merging tables, built on its first merge: two copies cost the first
// screen that set-up twice. Copies of one version are one module in the bundle.
function oneCopyOfClassVariants(): Plugin {
  const firstCopy = new Map<string, string>();
  return {
    name: "tarnel-one-copy-of-class-variants",
    enforce: "pre",
    async resolveId(source, importer, options) {
      if (source !== CLASS_VARIANTS || !importer) return null;
      const resolved = await this.resolve(source, importer, { ...options, skipSelf: true });
      const at = resolved?.id.lastIndexOf(CLASS_VARIANTS_DIR) ?? -1;
      if (!resolved || at < 0) return resolved;
      const packageDir = resolved.id.slice(0, at + CLASS_VARIANTS_DIR.length);
      const { version } = JSON.parse(readFileSync(`${packageDir}package.json`, "utf8")) as { version: string };
      const key = `${version} ${resolved.id.slice(packageDir.length)}`;
      if (!firstCopy.has(key)) firstCopy.set(key, resolved.id);
      return { ...resolved, id: firstCopy.get(key)! };
    },
  };
}

export const FIRST_SCREEN_MODULE = fileURLToPath(new URL("./web/first-screen.ts", import.meta.url));

// The entry imports the first screen's modules as soon as it runs, but it runs only once it and
// the page's style sheet are in and parsed. The page names that module itself, so the window asks
// for it with the entry and has it fetched and parsed by the time the entry imports it.
export function preloadFirstScreen(): Plugin {
  return {
    name: "tarnel-preload-first-screen",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        if (!context.bundle) return [];
        const chunk = Object.values(context.bundle).find(
          (output) => output.type === "chunk" && output.facadeModuleId === FIRST_SCREEN_MODULE,
        );
        if (!chunk) throw new Error(`the build has no chunk for ${FIRST_SCREEN_MODULE}`);
        const href = `/${chunk.fileName}`;
        return [{ tag: "link", attrs: { rel: "modulepreload", crossorigin: true, href }, injectTo: "head" }];
      },
    },
  };
}

// The router's package exports only its development build, which warns through the console
// (and so into the log) and shows a developer's note in its default error screen; its
// production build is the same code with those turned off. The build takes that one.
export const ROUTER_PRODUCTION_BUILD = fileURLToPath(new URL("./node_modules/react-router/dist/production/index.mjs", import.meta.url));

export default defineConfig(({ command }) => ({
  root: webRoot,
  publicDir: fileURLToPath(new URL("./web/public", import.meta.url)),
  plugins: [oneCopyOfClassVariants(), react(), tailwindcss(), preloadFirstScreen()],
  resolve: command === "build" ? { alias: [{ find: /^react-router$/, replacement: ROUTER_PRODUCTION_BUILD }] } : {},
  define,
  clearScreen: false,
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  preview: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    outDir: fileURLToPath(new URL("./dist", import.meta.url)),
    emptyOutDir: true,
    target: "es2022",
  },
}));
