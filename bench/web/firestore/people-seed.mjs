// One collection, people, of generated documents written into an emulator suite's default
// database through the REST commit endpoint: ids d000000, d000001, ... with a few fields of
// every common kind. Shared by the benchmarks that need a large collection.
import { OWNER_HEADERS, emulatorUrl, requestJson } from "../../../e2e/harness/index.mjs";

export const personFields = (i) => ({
  name: { stringValue: `Person ${i.toString(36)}` },
  age: { integerValue: String(i % 90) },
  score: { doubleValue: (i % 1000) / 10 + 0.5 },
  active: { booleanValue: i % 3 === 0 },
  createdAt: { timestampValue: new Date(1_600_000_000_000 + i * 1000).toISOString() },
  address: { mapValue: { fields: { city: { stringValue: ["Berlin", "Lisbon", "Oslo"][i % 3] } } } },
});

/** Writes `count` people, 500 a commit over four streams; with `aside`, also aside/a1, a small second collection. */
export async function seedPeople(suite, count, { aside = false } = {}) {
  const root = `projects/${suite.projectId}/databases/(default)/documents`;
  const url = emulatorUrl(suite, "firestore", `/v1/${root}:commit`);
  const batches = aside ? [[{ update: { name: `${root}/aside/a1`, fields: { note: { stringValue: "a small collection" } } } }]] : [];
  for (let i = 0; i < count; i += 500) {
    const writes = [];
    for (let j = i; j < Math.min(count, i + 500); j++) writes.push({ update: { name: `${root}/people/d${String(j).padStart(6, "0")}`, fields: personFields(j) } });
    batches.push(writes);
  }
  let next = 0;
  await Promise.all(Array.from({ length: 4 }, async () => {
    while (next < batches.length) await requestJson("POST", url, { writes: batches[next++] }, OWNER_HEADERS, 120_000);
  }));
}
