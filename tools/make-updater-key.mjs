// Makes an Ed25519 key pair for signing update packages.
// Prints the public key in the form the configuration's updater `pubkey` takes
// (base64 of a two-line text: a comment naming the key id, then base64 of
// "Ed" + the 8-byte key id + the 32-byte public key) and writes the secret key
// to the file named on the command line. Never commit the secret key.
// Run: node tools/make-updater-key.mjs <secret-key-file>
import { generateKeyPairSync, randomBytes } from "node:crypto";
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

/** A new key pair: `pubkey` in the build setting's form, `secret` as the secret-key file holds it. */
export function makeUpdaterKey() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const raw = publicKey.export({ format: "der", type: "spki" }).subarray(-32);
  const seed = privateKey.export({ format: "der", type: "pkcs8" }).subarray(-32);
  const keyId = randomBytes(8);
  // The id is written most significant byte first, as a 16-digit hexadecimal number.
  const idHex = Buffer.from(keyId).reverse().toString("hex").toUpperCase();
  const comment = `untrusted comment: tarnel update pubkey ${idHex}`; // 56 characters
  const keyLine = Buffer.concat([Buffer.from("Ed"), keyId, raw]).toString("base64");
  return {
    pubkey: Buffer.from(`${comment}\n${keyLine}\n`).toString("base64"),
    secret: { keyId: idHex, seed: seed.toString("base64"), publicKey: raw.toString("base64") },
  };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const out = process.argv[2];
  if (!out) {
    console.error("usage: node tools/make-updater-key.mjs <secret-key-file>");
    process.exit(2);
  }
  const { pubkey, secret } = makeUpdaterKey();
  writeFileSync(out, JSON.stringify(secret) + "\n", { mode: 0o600 });
  console.log(pubkey);
}
