// Draws the application icon and writes every size the bundle and the page use.
// Run: node tools/make-icons.mjs   (outputs are committed)
import { writeFileSync, mkdirSync } from "node:fs";
import { deflateSync } from "node:zlib";

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const chunk = (type, data) => {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
};
function png(size, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    raw[y * (size * 4 + 1)] = 0;
    rgba.copy(raw, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// The artwork in unit coordinates: a rounded tile with a warm gradient, and a
// white arch over a column — a tunnel mouth opening onto the data.
function sample(u, v) {
  const r = 0.22;
  const cx = Math.min(Math.max(u, r), 1 - r);
  const cy = Math.min(Math.max(v, r), 1 - r);
  if ((u - cx) ** 2 + (v - cy) ** 2 > r * r) return null;
  const t = (u + v) / 2;
  let color = [Math.round(255 - 20 * t), Math.round(160 - 90 * t), Math.round(40 + 20 * t)];
  const archOuter = (u - 0.5) ** 2 + (v - 0.5) ** 2 < 0.3 ** 2 && v < 0.5;
  const archInner = (u - 0.5) ** 2 + (v - 0.5) ** 2 < 0.18 ** 2 && v < 0.5;
  const legs = v >= 0.5 && v < 0.78 && ((u > 0.2 && u < 0.32) || (u > 0.68 && u < 0.8));
  const bar = v > 0.36 && v < 0.78 && u > 0.45 && u < 0.55;
  if ((archOuter && !archInner) || legs || bar) color = [255, 255, 255];
  return color;
}

function render(size) {
  const ss = 4;
  const out = Buffer.alloc(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      let rs = 0, gs = 0, bs = 0, a = 0;
      for (let sy = 0; sy < ss; sy++) {
        for (let sx = 0; sx < ss; sx++) {
          const c = sample((x + (sx + 0.5) / ss) / size, (y + (sy + 0.5) / ss) / size);
          if (!c) continue;
          rs += c[0]; gs += c[1]; bs += c[2]; a++;
        }
      }
      const i = (y * size + x) * 4;
      if (a) {
        out[i] = Math.round(rs / a); out[i + 1] = Math.round(gs / a); out[i + 2] = Math.round(bs / a);
        out[i + 3] = Math.round((255 * a) / (ss * ss));
      }
    }
  }
  return out;
}

// A 32-bit bitmap as an icon stores it: BITMAPINFOHEADER with the doubled
// height, BGRA rows bottom to top, then an all-clear AND mask.
function dib(size, rgba) {
  const header = Buffer.alloc(40);
  const maskRow = Math.ceil(size / 32) * 4;
  header.writeUInt32LE(40, 0);
  header.writeInt32LE(size, 4);
  header.writeInt32LE(size * 2, 8);
  header.writeUInt16LE(1, 12);
  header.writeUInt16LE(32, 14);
  header.writeUInt32LE(size * size * 4 + maskRow * size, 20);
  const pixels = Buffer.alloc(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const from = (y * size + x) * 4;
      const to = ((size - 1 - y) * size + x) * 4;
      pixels[to] = rgba[from + 2];
      pixels[to + 1] = rgba[from + 1];
      pixels[to + 2] = rgba[from];
      pixels[to + 3] = rgba[from + 3];
    }
  }
  return Buffer.concat([header, pixels, Buffer.alloc(maskRow * size)]);
}

function ico(pngs) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(pngs.length, 4);
  let offset = 6 + 16 * pngs.length;
  const dir = pngs.map(([size, data]) => {
    const e = Buffer.alloc(16);
    e[0] = size >= 256 ? 0 : size;
    e[1] = size >= 256 ? 0 : size;
    e.writeUInt16LE(1, 4);
    e.writeUInt16LE(32, 6);
    e.writeUInt32LE(data.length, 8);
    e.writeUInt32LE(offset, 12);
    offset += data.length;
    return e;
  });
  return Buffer.concat([header, ...dir, ...pngs.map(([, d]) => d)]);
}

function icns(entries) {
  const parts = entries.map(([type, data]) => {
    const h = Buffer.alloc(8);
    h.write(type, 0, "ascii");
    h.writeUInt32BE(data.length + 8, 4);
    return Buffer.concat([h, data]);
  });
  const body = Buffer.concat(parts);
  const h = Buffer.alloc(8);
  h.write("icns", 0, "ascii");
  h.writeUInt32BE(body.length + 8, 4);
  return Buffer.concat([h, body]);
}

const sizes = [16, 24, 32, 48, 64, 128, 256, 512, 1024];
const pixels = Object.fromEntries(sizes.map((s) => [s, render(s)]));
const images = Object.fromEntries(sizes.map((s) => [s, png(s, pixels[s])]));
mkdirSync("icons", { recursive: true });
mkdirSync("web/public", { recursive: true });
writeFileSync("icons/32x32.png", images[32]);
writeFileSync("icons/128x128.png", images[128]);
writeFileSync("icons/128x128@2x.png", images[256]);
writeFileSync("icons/icon.png", images[512]);
// The executable's icon resource: 32 first (it is also the default window icon,
// which the build decodes from this file), then 16, 24, 48, 64 and 256.
writeFileSync("icons/icon.ico", ico([[32, dib(32, pixels[32])], [16, dib(16, pixels[16])], [24, dib(24, pixels[24])],
  [48, dib(48, pixels[48])], [64, dib(64, pixels[64])], [256, images[256]]]));
writeFileSync("icons/icon.icns", icns([["icp4", images[16]], ["icp5", images[32]], ["ic07", images[128]], ["ic08", images[256]], ["ic09", images[512]], ["ic10", images[1024]]]));
writeFileSync("web/public/favicon.png", images[512]);
console.log("icons written");
