// An IPv6 address in a URL stands in brackets ("[::1]:8080"); a name or an
// IPv4 address stands as it is.
export function urlHost(host: string): string {
  return host.includes(":") && !host.startsWith("[") ? `[${host}]` : host;
}

/** "http://<host>:<port>", the host bracketed when it is an IPv6 address. */
export function httpOrigin(host: string, port: number | string): string {
  return `http://${urlHost(host)}:${port}`;
}

/** "ws://<host>:<port>"; "wss:" only for a page served over https outside the desktop shell. */
export function socketOrigin(host: string, port: number | string, pageProtocol: string, isDesktop: boolean): string {
  const scheme = pageProtocol === "https:" && !isDesktop ? "wss:" : "ws:";
  return `${scheme}//${urlHost(host)}:${port}`;
}
