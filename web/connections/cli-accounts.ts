import { invoke } from "../foundation/native";
import { fetch as httpClientFetch } from "../foundation/plugins/http";

// The command-line tool's own OAuth client issued the refresh tokens, so the
// refresh must name it. Its id and secret, and Google's two endpoints, are build
// settings; an empty client id turns live accounts off.
// (Each is read by its full name so that the build can put the value in place.)
export function liveAccountSettings() {
  return {
    clientId: (import.meta.env.VITE_FIREBASE_CLI_CLIENT_ID as string | undefined) ?? "",
    clientSecret: (import.meta.env.VITE_FIREBASE_CLI_CLIENT_SECRET as string | undefined) ?? "",
    tokenUrl: (import.meta.env.VITE_GOOGLE_OAUTH_TOKEN_URL as string | undefined) ?? "",
    managementApiUrl: (import.meta.env.VITE_FIREBASE_MANAGEMENT_API_URL as string | undefined) ?? "",
  };
}

export function liveAccountsEnabled(): boolean {
  const settings = liveAccountSettings();
  return Boolean(settings.clientId && settings.tokenUrl && settings.managementApiUrl);
}

export const LIVE_ACCOUNTS_DISABLED = "Live projects are not available in this build";

export interface CliAccount {
  email: string;
  refreshToken: string;
}

export interface LiveProject {
  projectId: string;
  displayName: string;
}

interface CachedToken {
  accessToken: string;
  expiresAt: number;
}

export const TOKEN_REUSE_MARGIN_MS = 60_000;
const DEFAULT_TOKEN_LIFETIME_S = 3600;

// Tokens live only here, for the life of the window: never stored, shown or logged.
const tokenCache = new Map<string, CachedToken>();

export async function readCliConfig(): Promise<unknown> {
  const text = await invoke<string>("read_firebase_tools_config", {});
  return JSON.parse(text) as unknown;
}

function accountOf(entry: unknown): CliAccount | null {
  if (typeof entry !== "object" || entry === null) return null;
  const { user, tokens } = entry as { user?: { email?: unknown }; tokens?: { refresh_token?: unknown } };
  const email = user?.email;
  const refreshToken = tokens?.refresh_token;
  return typeof email === "string" && email && typeof refreshToken === "string" && refreshToken
    ? { email, refreshToken }
    : null;
}

export async function listCliAccounts(): Promise<CliAccount[]> {
  const config = await readCliConfig();
  const accounts: CliAccount[] = [];
  const main = accountOf(config);
  if (main) accounts.push(main);
  const additional = (config as { additionalAccounts?: unknown } | null)?.additionalAccounts;
  for (const entry of Array.isArray(additional) ? additional : []) {
    const account = accountOf(entry);
    if (account && !accounts.some((a) => a.email === account.email)) accounts.push(account);
  }
  return accounts;
}

async function refreshAccessToken(email: string, refreshToken: string): Promise<string> {
  const settings = liveAccountSettings();
  if (!settings.clientId || !settings.tokenUrl) throw new Error(LIVE_ACCOUNTS_DISABLED);
  const body = new URLSearchParams();
  body.set("refresh_token", refreshToken);
  body.set("client_id", settings.clientId);
  body.set("client_secret", settings.clientSecret);
  body.set("grant_type", "refresh_token");
  const response = await httpClientFetch(settings.tokenUrl, {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: body.toString(),
  });
  if (!response.ok) throw new Error(`Failed to refresh Firebase CLI access token: ${await response.text()}`);
  const answer = (await response.json()) as { access_token?: unknown; expires_in?: unknown };
  if (typeof answer.access_token !== "string" || !answer.access_token) {
    throw new Error("Firebase CLI token refresh returned no access token");
  }
  const lifetime = typeof answer.expires_in === "number" ? answer.expires_in : DEFAULT_TOKEN_LIFETIME_S;
  tokenCache.set(email, { accessToken: answer.access_token, expiresAt: Date.now() + lifetime * 1000 });
  return answer.access_token;
}

export async function getCliAccessToken(email: string): Promise<string> {
  const cached = tokenCache.get(email);
  if (cached && cached.expiresAt - Date.now() > TOKEN_REUSE_MARGIN_MS) return cached.accessToken;
  const account = (await listCliAccounts()).find((a) => a.email === email);
  if (!account) throw new Error(`No Firebase CLI account found for ${email}`);
  return refreshAccessToken(email, account.refreshToken);
}

export function invalidateCliAccessToken(email: string): void {
  tokenCache.delete(email);
}

export async function listLiveProjects(email: string): Promise<LiveProject[]> {
  const token = await getCliAccessToken(email);
  const { managementApiUrl } = liveAccountSettings();
  if (!managementApiUrl) throw new Error(LIVE_ACCOUNTS_DISABLED);
  const response = await httpClientFetch(`${managementApiUrl.replace(/\/+$/, "")}/v1beta1/projects?pageSize=100`, {
    headers: { Authorization: `Bearer ${token}` },
  });
  if (!response.ok) throw new Error(`Failed to list Firebase projects: ${await response.text()}`);
  const answer = (await response.json()) as { results?: unknown };
  const results = Array.isArray(answer.results) ? answer.results : [];
  return results.flatMap((entry: unknown) => {
    const { projectId, displayName } = (entry ?? {}) as { projectId?: unknown; displayName?: unknown };
    if (typeof projectId !== "string" || !projectId) return [];
    return [{ projectId, displayName: typeof displayName === "string" ? displayName : "" }];
  });
}
