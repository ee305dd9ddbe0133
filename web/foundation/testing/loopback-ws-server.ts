// A minimal RFC 6455 server on loopback for tests: text frames out, close
// frames honoured, nothing else. Node has no WebSocket server of its own.
import { createHash } from "node:crypto";
import { createServer, type Server } from "node:http";
import type { Duplex } from "node:stream";

const HANDSHAKE_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

export interface LoopbackWsServer {
  port: number;
  upgrades: number;
  clients: Set<Duplex>;
  send(text: string): void;
  dropClients(): void;
  close(): Promise<void>;
}

function textFrame(text: string): Buffer {
  const payload = Buffer.from(text, "utf8");
  const len = payload.length;
  const header = len < 126 ? Buffer.from([0x81, len]) : Buffer.from([0x81, 126, len >> 8, len & 0xff]);
  return Buffer.concat([header, payload]);
}

export async function startLoopbackWsServer(port = 0): Promise<LoopbackWsServer> {
  const server: Server = createServer((_req, res) => res.writeHead(426).end());
  const state: LoopbackWsServer = {
    port: 0,
    upgrades: 0,
    clients: new Set(),
    send(text) {
      for (const socket of state.clients) socket.write(textFrame(text));
    },
    dropClients() {
      for (const socket of state.clients) socket.destroy();
      state.clients.clear();
    },
    close() {
      state.dropClients();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
  server.on("upgrade", (req, socket) => {
    state.upgrades++;
    const accept = createHash("sha1")
      .update(`${req.headers["sec-websocket-key"]}${HANDSHAKE_GUID}`)
      .digest("base64");
    socket.write(
      `HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`,
    );
    state.clients.add(socket);
    socket.on("data", (chunk: Buffer) => {
      if ((chunk[0] & 0x0f) === 0x8) {
        socket.end(Buffer.from([0x88, 0]));
        state.clients.delete(socket);
      }
    });
    socket.on("close", () => state.clients.delete(socket));
    socket.on("error", () => state.clients.delete(socket));
  });
  await new Promise<void>((resolve) => server.listen(port, "127.0.0.1", resolve));
  const address = server.address();
  state.port = typeof address === "object" && address ? address.port : port;
  return state;
}

export async function freeLoopbackPort(): Promise<number> {
  const probe = await startLoopbackWsServer();
  const { port } = probe;
  await probe.close();
  return port;
}
