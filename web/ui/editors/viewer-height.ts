/** The code viewer's least height for a text: between 48 and 320 px, 18 px a line. */
export function viewerMinHeight(text: string): number {
  const lines = Math.max(1, text.split("\n").length);
  return Math.max(48, Math.min(320, lines * 18 + 12));
}
