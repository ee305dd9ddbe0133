// Free loopback ports for a suite, chosen so that suites started side by side never collide.
//
// A port found free by binding it and letting go can be taken again before the emulator binds it:
// by another suite choosing at the same moment, or as the source port of any outgoing connection
// (the readiness polls alone open dozens a second). So ports are chosen below the kernel's
// ephemeral range, which outgoing connections never use, and each is reserved for the machine
// with a lock folder (os.tmpdir()/tarnel-e2e-ports/<port>, holding the owner's pid) until the
// suite stops. A reservation whose owner is dead is taken over. A bind on 127.0.0.1 checks that
// nothing else listens there.
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";

export const RESERVATIONS_DIR = path.join(os.tmpdir(), "tarnel-e2e-ports");
const LOWEST_PORT = 20000;

function ephemeralRange() {
  try {
    const [low, high] = readFileSync("/proc/sys/net/ipv4/ip_local_port_range", "utf8").trim().split(/\s+/).map(Number);
    if (low > 0 && high >= low) return { low, high };
  } catch {
    // not Linux: take the usual range
  }
  return { low: 32768, high: 60999 };
}

function candidateRange() {
  const { low, high } = ephemeralRange();
  if (low - LOWEST_PORT >= 2000) return { from: LOWEST_PORT, to: low - 1 };
  return { from: high + 1, to: 65535 }; // an unusual kernel setting: use what lies above the range
}

function ownerAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (err) {
    return err.code === "EPERM";
  }
}

/** Takes the machine-wide reservation of `port` for this process; false if someone else holds it. */
export function reservePort(port) {
  const dir = path.join(RESERVATIONS_DIR, String(port));
  for (let attempt = 0; attempt < 2; attempt++) {
    try {
      mkdirSync(dir);
      writeFileSync(path.join(dir, "owner"), String(process.pid));
      return true;
    } catch (err) {
      if (err.code !== "EEXIST") throw err;
    }
    let owner = NaN;
    try {
      owner = Number(readFileSync(path.join(dir, "owner"), "utf8"));
    } catch {
      // being written right now, or its writer died before writing: old enough means the latter
      try {
        if (Date.now() - statSync(dir).mtimeMs < 60000) return false;
      } catch {
        continue; // released meanwhile
      }
    }
    if (ownerAlive(owner)) return false;
    rmSync(dir, { recursive: true, force: true });
  }
  return false;
}

/** Gives the reservations back (synchronous, so it also works in an exit handler). */
export function releasePorts(ports) {
  for (const port of ports) {
    const dir = path.join(RESERVATIONS_DIR, String(port));
    try {
      if (Number(readFileSync(path.join(dir, "owner"), "utf8")) === process.pid) rmSync(dir, { recursive: true, force: true });
    } catch {
      // not ours, or gone
    }
  }
}

/** Gives back every reservation that process `pid` held (for when it died without doing so). */
export function releasePortsOf(pid) {
  let entries = [];
  try {
    entries = readdirSync(RESERVATIONS_DIR);
  } catch {
    return;
  }
  for (const entry of entries) {
    const dir = path.join(RESERVATIONS_DIR, entry);
    try {
      if (Number(readFileSync(path.join(dir, "owner"), "utf8")) === pid) rmSync(dir, { recursive: true, force: true });
    } catch {
      // gone meanwhile
    }
  }
}

function bindable(port, host) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.unref();
    server.once("error", () => resolve(false));
    server.listen({ host, port, exclusive: true }, () => server.close(() => resolve(true)));
  });
}

/**
 * Reserves `count` distinct free ports on `host` for this process. They stay reserved until
 * `releasePorts` (a suite's stop does that) or until this process dies.
 */
export async function reserveFreePorts(count, host = "127.0.0.1") {
  mkdirSync(RESERVATIONS_DIR, { recursive: true });
  const { from, to } = candidateRange();
  const ports = [];
  try {
    for (let tries = 0; ports.length < count; tries++) {
      if (tries > 200 * count) throw new Error(`No ${count} free ports found in ${from}-${to} on ${host}`);
      const port = from + Math.floor(Math.random() * (to - from + 1));
      if (ports.includes(port) || !reservePort(port)) continue;
      if (await bindable(port, host)) ports.push(port);
      else releasePorts([port]);
    }
  } catch (err) {
    releasePorts(ports);
    throw err;
  }
  return ports;
}

/** True when something accepts a TCP connection on host:port. */
export function isListening(port, host = "127.0.0.1", timeoutMs = 500) {
  return new Promise((resolve) => {
    const socket = net.connect({ host, port });
    const done = (up) => {
      socket.destroy();
      resolve(up);
    };
    socket.setTimeout(timeoutMs, () => done(false));
    socket.once("connect", () => done(true));
    socket.once("error", () => done(false));
  });
}
