import http from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { type FakeBridge, installFakeBridge } from "../foundation/testing/fakeBridge";
import { getCliAccessToken, invalidateCliAccessToken, listCliAccounts, listLiveProjects } from "./cli-accounts";
import { authorizedFetch } from "./remote-calls";

// Google's token endpoint and the project list, played by a server of our own on loopback.
interface Recorded {
  method: string;
  path: string;
  headers: http.IncomingHttpHeaders;
  body: string;
}
let server: http.Server;
let origin = "";
let requests: Recorded[] = [];
let tokenAnswer: () => { status: number; body: unknown };
let issued = 0;
let projectsAnswer: { status: number; body: unknown };
let documentStatuses: number[] = [];

beforeAll(async () => {
  server = http.createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      const path = req.url ?? "";
      requests.push({ method: req.method ?? "", path, headers: req.headers, body });
      const send = ({ status, body: answer }: { status: number; body: unknown }) => {
        res.writeHead(status, { "Content-Type": typeof answer === "string" ? "text/plain" : "application/json" });
        res.end(typeof answer === "string" ? answer : JSON.stringify(answer));
      };
      if (path === "/token") send(tokenAnswer());
      else if (path.startsWith("/v1beta1/projects")) send(projectsAnswer);
      else send({ status: documentStatuses.shift() ?? 200, body: { path } });
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

// The HTTP client plug-in's commands, carried out by this process's own fetch.
function forwardHttpPlugin(bridge: FakeBridge) {
  const pending = new Map<number, { url: string; init: RequestInit; body?: string; done?: boolean }>();
  let next = 1;
  bridge.handle("plugin:http|fetch", ({ clientConfig }) => {
    const { url, method, headers, data } = clientConfig as { url: string; method: string; headers: [string, string][]; data?: string };
    const rid = next++;
    pending.set(rid, { url, init: { method, headers, body: data ? Buffer.from(data, "base64") : undefined } });
    return rid;
  });
  bridge.handle("plugin:http|fetch_send", async ({ rid }) => {
    const request = pending.get(rid as number)!;
    const response = await fetch(request.url, request.init);
    request.body = Buffer.from(await response.arrayBuffer()).toString("base64");
    return { status: response.status, statusText: response.statusText, url: response.url, headers: [...response.headers], rid };
  });
  bridge.handle("plugin:http|fetch_read_body", ({ rid }) => {
    const request = pending.get(rid as number)!;
    if (request.done) return { data: "", done: true };
    request.done = true;
    return { data: request.body, done: false };
  });
}

const account = (email: string | undefined, refresh: string | undefined) => ({
  user: email === undefined ? {} : { email },
  tokens: refresh === undefined ? {} : { refresh_token: refresh },
});

let bridge: FakeBridge;
let cliConfig: unknown;

beforeEach(() => {
  requests = [];
  issued = 0;
  documentStatuses = [];
  tokenAnswer = () => ({ status: 200, body: { access_token: `access-${++issued}`, expires_in: 3600 } });
  projectsAnswer = { status: 200, body: { results: [] } };
  cliConfig = { ...account("main@example.com", "refresh-main"), additionalAccounts: [account("second@example.com", "refresh-2")] };
  bridge = installFakeBridge();
  bridge.handle("read_firebase_tools_config", () => JSON.stringify(cliConfig));
  forwardHttpPlugin(bridge);
  vi.stubEnv("VITE_FIREBASE_CLI_CLIENT_ID", "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com");
  vi.stubEnv("VITE_FIREBASE_CLI_CLIENT_SECRET", "test-secret-000000000000");
  vi.stubEnv("VITE_GOOGLE_OAUTH_TOKEN_URL", `${origin}/token`);
  vi.stubEnv("VITE_FIREBASE_MANAGEMENT_API_URL", origin);
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-01-01T00:00:00Z"));
  for (const email of ["main@example.com", "second@example.com", "gone@example.com"]) invalidateCliAccessToken(email);
});

afterEach(() => {
  bridge.uninstall();
  vi.unstubAllEnvs();
  vi.useRealTimers();
});

describe("the command-line tool's accounts", () => {
  it("takes the main account first, then additional ones with an e-mail and a refresh token, each e-mail once", async () => {
    cliConfig = {
      ...account("main@example.com", undefined),
      additionalAccounts: [
        account("dup@example.com", "first"),
        account("dup@example.com", "second"),
        account(undefined, "orphan"),
        account("no-token@example.com", undefined),
        account("other@example.com", "third"),
      ],
    };
    expect(await listCliAccounts()).toEqual([
      { email: "dup@example.com", refreshToken: "first" },
      { email: "other@example.com", refreshToken: "third" },
    ]);
  });

  it("fails with the command's text or the parser's message", async () => {
    bridge.handle("read_firebase_tools_config", () => {
      throw "Firebase CLI config not found. Run `firebase login` in your terminal first.";
    });
    await expect(listCliAccounts()).rejects.toThrow("Firebase CLI config not found.");
    bridge.handle("read_firebase_tools_config", () => "not json");
    await expect(listCliAccounts()).rejects.toThrow(SyntaxError);
  });
});

describe("access tokens", () => {
  it("refreshes once with the tool's client, reuses the token until 60 s before expiry, then refreshes", async () => {
    expect(await getCliAccessToken("main@example.com")).toBe("access-1");
    const refresh = requests[0];
    expect(refresh.method).toBe("POST");
    expect(refresh.headers["content-type"]).toBe("application/x-www-form-urlencoded");
    expect([...new URLSearchParams(refresh.body)]).toEqual([
      ["refresh_token", "refresh-main"],
      ["client_id", "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com"],
      ["client_secret", "test-secret-000000000000"],
      ["grant_type", "refresh_token"],
    ]);

    vi.setSystemTime(Date.now() + 3600_000 - 61_000);
    expect(await getCliAccessToken("main@example.com")).toBe("access-1");
    vi.setSystemTime(Date.now() + 2_000);
    expect(await getCliAccessToken("main@example.com")).toBe("access-2");
    expect(requests.filter((r) => r.path === "/token")).toHaveLength(2);
  });

  it("counts an answer without a numeric lifetime as one hour", async () => {
    tokenAnswer = () => ({ status: 200, body: { access_token: `access-${++issued}`, expires_in: "100" } });
    await getCliAccessToken("main@example.com");
    vi.setSystemTime(Date.now() + 3600_000 - 61_000);
    expect(await getCliAccessToken("main@example.com")).toBe("access-1");
  });

  it.each([
    ["an error answer", () => ({ status: 400, body: "invalid_grant" }), "Failed to refresh Firebase CLI access token: invalid_grant"],
    ["no token in the answer", () => ({ status: 200, body: { expires_in: 3600 } }), "Firebase CLI token refresh returned no access token"],
  ])("fails on %s and caches nothing", async (_name, answer, message) => {
    tokenAnswer = answer;
    await expect(getCliAccessToken("main@example.com")).rejects.toThrow(message);
    tokenAnswer = () => ({ status: 200, body: { access_token: "good", expires_in: 3600 } });
    expect(await getCliAccessToken("main@example.com")).toBe("good");
  });

  it("an account signed out keeps its token until it is due, then is not found", async () => {
    await getCliAccessToken("second@example.com");
    cliConfig = account("main@example.com", "refresh-main");
    expect(await getCliAccessToken("second@example.com")).toBe("access-1");
    vi.setSystemTime(Date.now() + 3600_000 - 59_000);
    await expect(getCliAccessToken("second@example.com")).rejects.toThrow("No Firebase CLI account found for second@example.com");
  });

  it("never calls the token endpoint when the build has no client id", async () => {
    vi.stubEnv("VITE_FIREBASE_CLI_CLIENT_ID", "");
    await expect(getCliAccessToken("main@example.com")).rejects.toThrow("Live projects are not available in this build");
    expect(requests).toHaveLength(0);
  });
});

describe("live projects and calls", () => {
  it("lists the first page with the account's bearer, dropping entries without a project id", async () => {
    projectsAnswer = {
      status: 200,
      body: { results: [{ projectId: "one", displayName: "One" }, { displayName: "nameless" }, { projectId: "two" }], nextPageToken: "x" },
    };
    expect(await listLiveProjects("main@example.com")).toEqual([
      { projectId: "one", displayName: "One" },
      { projectId: "two", displayName: "" },
    ]);
    const list = requests.find((r) => r.path.startsWith("/v1beta1/projects"))!;
    expect(list.path).toBe("/v1beta1/projects?pageSize=100");
    expect(list.headers.authorization).toBe("Bearer access-1");

    projectsAnswer = { status: 200, body: {} };
    expect(await listLiveProjects("main@example.com")).toEqual([]);
    projectsAnswer = { status: 401, body: "expired" };
    await expect(listLiveProjects("main@example.com")).rejects.toThrow("Failed to list Firebase projects: expired");
    expect(requests.filter((r) => r.path === "/token")).toHaveLength(1);
  });

  it("answers a live 401 with one refresh and one retry, and returns a second 401 as it is", async () => {
    const meta = {
      projectId: "p",
      databaseId: "(default)",
      getAccessToken: () => getCliAccessToken("main@example.com"),
      emulatorBaseUrl: null,
      accountEmail: "main@example.com",
    };
    documentStatuses = [401, 200];
    const ok = await authorizedFetch(meta, `${origin}/v1/doc`, { method: "GET", headers: { "X-Extra": "kept" } });
    expect(ok.status).toBe(200);
    const calls = requests.filter((r) => r.path === "/v1/doc");
    expect(calls.map((r) => r.headers.authorization)).toEqual(["Bearer access-1", "Bearer access-2"]);
    expect(calls[1].headers["x-extra"]).toBe("kept");

    documentStatuses = [401, 401, 200];
    expect((await authorizedFetch(meta, `${origin}/v1/doc`)).status).toBe(401);
    expect(requests.filter((r) => r.path === "/token")).toHaveLength(3);
  });
});
