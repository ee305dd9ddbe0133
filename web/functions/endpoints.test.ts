import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startLoopbackHttpServer, type LoopbackHttpServer } from "../foundation/testing/loopback-http";
import {
  buildCurlCommand,
  callableBody,
  cloudTaskBody,
  cloudTasksEnqueueUrl,
  functionUrl,
  parseQueueKey,
  postJsonNative,
  pubsubPublishBody,
  pubsubPublishUrl,
  readSendAnswer,
} from "./endpoints";

const fromBase64 = (text: string) => new TextDecoder().decode(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));

describe("emulator URLs", () => {
  it.each([
    ["127.0.0.1", "http://127.0.0.1:5001"],
    ["localhost", "http://localhost:5001"],
    ["::1", "http://[::1]:5001"],
    ["[::1]", "http://[::1]:5001"],
  ])("writes the host %s as %s in every URL", (host, origin) => {
    expect(functionUrl(host, 5001, "demo-p", "us-central1", "helloHttp")).toBe(`${origin}/demo-p/us-central1/helloHttp`);
    expect(pubsubPublishUrl(host, 5001, "demo-p", "events")).toBe(`${origin}/v1/projects/demo-p/topics/events:publish`);
    expect(cloudTasksEnqueueUrl(host, 5001, "demo-p", "europe-west1", "q")).toBe(`${origin}/projects/demo-p/locations/europe-west1/queues/q/tasks`);
  });
});

describe("request bodies", () => {
  it("encodes message and task data as base64 of the UTF-8 JSON text", () => {
    const data = { text: "Grüße, 東京 🚀" };
    const [message] = pubsubPublishBody(data).messages;
    expect(Object.keys(message)).toEqual(["data"]);
    expect(fromBase64(message.data!)).toBe(JSON.stringify(data));
    expect(pubsubPublishBody()).toEqual({ messages: [{}] });
    expect(fromBase64(pubsubPublishBody(null).messages[0].data!)).toBe("null");

    const task = cloudTaskBody().task.httpRequest;
    expect(task).toMatchObject({ httpMethod: "POST", url: "http://127.0.0.1:8080", headers: { "Content-Type": "application/json" } });
    expect(fromBase64(task.body)).toBe('{"data":{}}');
    const targeted = cloudTaskBody("ü", "http://127.0.0.1:5001/p/us-central1/processTask").task.httpRequest;
    expect(targeted.url).toBe("http://127.0.0.1:5001/p/us-central1/processTask");
    expect(fromBase64(targeted.body)).toBe('{"data":"ü"}');

    expect(callableBody()).toEqual({ data: null });
    expect(callableBody({ a: 1 })).toEqual({ data: { a: 1 } });
  });
});

// What a POSIX shell makes of the command: the words curl would receive.
function shellWords(command: string): string[] {
  const out = execFileSync("sh", ["-c", `set -- ${command.replace(/^curl /, "")}\nprintf '%s\\n' "$@"`], { encoding: "utf8" });
  return out.replace(/\n$/, "").split("\n");
}

describe("buildCurlCommand", () => {
  it("writes three lines, the body single-quoted with the '\\'' rule", () => {
    const text = buildCurlCommand("http://127.0.0.1:5001/p/us-central1/f", { a: "it's" });
    expect(text.split("\n")).toEqual([
      "curl -X POST 'http://127.0.0.1:5001/p/us-central1/f' \\",
      '  -H "Content-Type: application/json" \\',
      `  -d '{"a":"it'\\''s"}'`,
    ]);
    expect(buildCurlCommand("http://h:1/x")).toBe(`curl -X POST 'http://h:1/x' \\\n  -H "Content-Type: application/json"`);
    expect(buildCurlCommand("http://h:1/x", "not json")).toMatch(/-d 'not json'$/);
  });

  it("keeps quotes, $( and backticks in names from reaching the shell", () => {
    const url = `http://127.0.0.1:8085/v1/projects/p/topics/a"$(touch pwned)\`id\`'b:publish`;
    const body = `{"x":"$(id) 'q' \`w\`"}`;
    expect(shellWords(buildCurlCommand(url, body))).toEqual(["-X", "POST", url, "-H", "Content-Type: application/json", "-d", body]);
  });
});

describe("parseQueueKey", () => {
  it.each([
    ["projects/p/locations/europe-west1/queues/q1", "demo", "q1", "europe-west1"],
    ["projects/other/locations/asia-east2/queues/q", "demo", "q", "asia-east2"],
    ["queue:demo-us-central1-send-mail", "demo", "send-mail", "us-central1"],
    ["queue:demo-europe-west1-processTask", "demo", "processTask", "europe-west1"],
    ["queue:demo-abc-def-rest", "demo", "rest", "abc-def"],
    ["queue:other-us-central1-send-mail", "demo", "queue:other-us-central1-send-mail", "us-central1"],
    ["queue:demo-", "demo", "queue:demo-", "us-central1"],
    ["queue:demo-Upper", "demo", "Upper", "us-central1"],
    ["plain-queue", "demo", "plain-queue", "us-central1"],
  ])("%s (project %s) is queue %s at %s", (key, projectId, queueName, location) => {
    expect(parseQueueKey(key, projectId)).toEqual({ queueName, location });
  });
});

describe("answer handling", () => {
  const answer = (status: number, body: string) => readSendAnswer(new Response(body, { status }));

  it("fails outside 2xx with the error object or the raw text", async () => {
    await expect(answer(404, '{"error": {"code": 404, "message": "Topic not found"}}')).rejects.toThrow(
      'HTTP 404: {"error":{"code":404,"message":"Topic not found"}}',
    );
    await expect(answer(500, "boom")).rejects.toThrow("HTTP 500: boom");
    await expect(answer(400, '{"message":"no error key"}')).rejects.toThrow('HTTP 400: {"message":"no error key"}');
  });

  it("resolves 2xx answers with parsed JSON, or the text when it is none", async () => {
    expect(await answer(200, '{"a":1}')).toEqual({ status: 200, data: { a: 1 }, text: '{"a":1}' });
    expect(await answer(202, "OK")).toEqual({ status: 202, data: "OK", text: "OK" });
  });
});

describe("postJsonNative", () => {
  let server: LoopbackHttpServer;
  beforeAll(async () => {
    server = await startLoopbackHttpServer(() => ({ status: 200, body: '{"ok":true}' }));
  });
  afterAll(() => server.close());

  it("sends a text that is not JSON as a JSON string, and no body when there is none", async () => {
    expect(await postJsonNative(`${server.origin}/f`, "it's not json")).toMatchObject({ status: 200, data: { ok: true } });
    await postJsonNative(`${server.origin}/g`);
    const [withText, without] = await server.waitForRequests(2);
    expect(withText.headers["content-type"]).toBe("application/json");
    expect(withText.body.toString()).toBe(JSON.stringify("it's not json"));
    expect(without.body.length).toBe(0);
  });
});
