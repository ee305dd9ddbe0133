// How many requests one Storage operation keeps in flight: a dropped folder
// can hold thousands of files, and the webview and the emulator both choke on
// thousands of requests at once.
export const STORAGE_POOL_SIZE = 8;

/**
 * Runs `work` for every item, at most `limit` at a time. After the first
 * failure no further item starts; once those in flight have settled, the
 * first failure is thrown.
 */
export async function runPool<T>(items: readonly T[], work: (item: T, index: number) => Promise<unknown>, limit = STORAGE_POOL_SIZE): Promise<void> {
  let next = 0;
  let failure: { error: unknown } | null = null;
  const worker = async () => {
    while (failure === null && next < items.length) {
      const index = next++;
      try {
        await work(items[index], index);
      } catch (error) {
        failure ??= { error };
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
  if (failure !== null) throw (failure as { error: unknown }).error;
}
