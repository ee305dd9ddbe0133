// Free loopback ports: bind port 0 for each at the same time (so they differ), note them, release them.
import net from "node:net";

// Ports handed out by this process stay out of later answers, so suites started side by side
// in one process never get the same port even when the kernel would hand it out again.
const handedOut = new Set();

function bindZero(host) {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.once("error", reject);
    server.listen({ host, port: 0, exclusive: true }, () => resolve(server));
  });
}

export async function reserveFreePorts(count, host = "127.0.0.1") {
  const servers = [];
  const ports = [];
  try {
    while (ports.length < count) {
      const server = await bindZero(host);
      servers.push(server);
      const { port } = server.address();
      if (!handedOut.has(port)) ports.push(port);
    }
  } finally {
    await Promise.all(servers.map((s) => new Promise((resolve) => s.close(resolve))));
  }
  for (const port of ports) handedOut.add(port);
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
