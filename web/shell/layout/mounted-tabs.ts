export const KEEP_MOUNTED_TABS = 12;

/**
 * The tabs whose panels stay mounted: the active one and the most recently
 * used, in sorted-id order so that reordering never remounts a panel.
 */
export function mountedTabIds(sortedIds: readonly string[], mru: readonly string[], activeId: string): string[] {
  const keep = new Set(mru.slice(0, KEEP_MOUNTED_TABS));
  keep.add(activeId);
  return sortedIds.filter((id) => keep.has(id));
}
