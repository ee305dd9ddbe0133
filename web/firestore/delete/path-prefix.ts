/** The longest shared leading segments that leave every path at least one of its own, and what remains of each. */
export function commonPathPrefix(paths: readonly (readonly string[])[]): { prefix: string[]; suffixes: string[][] } {
  if (paths.length === 0) return { prefix: [], suffixes: [] };
  let length = 0;
  const first = paths[0];
  while (length < first.length && paths.every((path) => path.length > length && path[length] === first[length])) length++;
  while (length > 0 && paths.some((path) => path.length <= length)) length--;
  return { prefix: first.slice(0, length), suffixes: paths.map((path) => path.slice(length)) };
}
