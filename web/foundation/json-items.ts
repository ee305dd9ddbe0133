// A large JSON array read off the network a few items at a time. JSON.parse of
// a whole answer of many megabytes holds the page for 100 ms and more; here
// the text is split at the array's own commas as it arrives, each run of
// items is parsed on its own, and the page gets the event loop back between
// runs, so no piece of the read becomes a long task.

import { whenIdle } from "./waits";

/** How long a run of items may hold the page before the reader lets other work run. */
export const ITEMS_SLICE_MS = 8;
/**
 * The most text parsed at once, and looked through for the items' ends at once:
 * each is a millisecond or two of work, so a slice ends close to its time.
 */
const RUN_CHARS = 128 * 1024;
const FEED_CHARS = 128 * 1024;
/** Where the page never comes to rest, the longest a reader waits for its next slice. */
const IDLE_WAIT_MS = 100;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// A read in the background waits for the page to have nothing else to do, so what the user asked
// for (an event, a render, a frame) goes first; a plain timer where the browser has no idle
// callbacks. Idle moments come about once a frame, so a read the user waits for takes the next task.
const idleMoment = () => new Promise<void>((resolve) => void whenIdle(resolve, { timeoutMs: IDLE_WAIT_MS, fallbackMs: 0 }));

/**
 * Splits the text of one JSON array into runs of whole items as it comes.
 * `push` takes the next text and answers the runs it completed, each the text
 * of one or more items joined by their commas; `end` checks that the array
 * closed. Strings are followed, so a comma or bracket inside one splits nothing.
 */
export class JsonItemSplitter {
  private text = "";
  private scanned = 0; // how far `text` has been looked at
  private runStart = -1; // where the run of items being gathered begins, -1 before the array opens
  private depth = 0;
  private inString = false;
  private escaped = false;
  private closed = false;

  push(more: string): string[] {
    this.text += more;
    const runs: string[] = [];
    const text = this.text;
    let lastComma = -1;
    let i = this.scanned;
    for (; i < text.length && !this.closed; i++) {
      const c = text.charCodeAt(i);
      if (this.inString) {
        if (this.escaped) this.escaped = false;
        else if (c === BACKSLASH) this.escaped = true;
        else if (c === QUOTE) this.inString = false;
        continue;
      }
      if (c === QUOTE) this.inString = true;
      else if (c === OPEN_BRACE || c === OPEN_BRACKET) {
        if (++this.depth === 1) {
          if (c !== OPEN_BRACKET) throw new SyntaxError("The answer is not a JSON array");
          this.runStart = i + 1;
        }
      } else if (c === CLOSE_BRACE || c === CLOSE_BRACKET) {
        if (--this.depth === 0) {
          if (c !== CLOSE_BRACKET) throw new SyntaxError("The answer is not a JSON array");
          if (text.slice(this.runStart, i).trim() !== "") runs.push(text.slice(this.runStart, i));
          this.closed = true;
        }
      } else if (c === COMMA && this.depth === 1) {
        lastComma = i;
        if (i - this.runStart >= RUN_CHARS) {
          runs.push(text.slice(this.runStart, i));
          this.runStart = i + 1;
          lastComma = -1;
        }
      } else if (this.depth === 0 && c > 0x20) throw new SyntaxError("The answer is not a JSON array");
    }
    // What is left waits for more text; a run ends at the last comma seen.
    if (!this.closed && lastComma !== -1) {
      runs.push(text.slice(this.runStart, lastComma));
      this.runStart = lastComma + 1;
    }
    const keep = this.closed ? i : Math.max(0, this.runStart);
    this.text = text.slice(keep);
    this.scanned = i - keep;
    if (this.runStart !== -1) this.runStart -= keep;
    return runs;
  }

  end(): void {
    if (!this.closed) throw new SyntaxError("The answer ended before its JSON array did");
    if (this.text.slice(this.scanned).trim() !== "") throw new SyntaxError("The answer holds more than one JSON array");
  }
}

/**
 * Reads a response whose body is one JSON array and hands its items to `take`,
 * a run at a time in their order, letting other work run whenever the page has
 * been held for ITEMS_SLICE_MS (with `inBackground`, until the page is idle).
 * Fails as JSON.parse would on text that is not one JSON array.
 */
export async function readJsonItems<T>(response: Response, take: (items: T[]) => void, inBackground = false): Promise<void> {
  if (!response.body) {
    const all = (await response.json()) as unknown;
    if (!Array.isArray(all)) throw new SyntaxError("The answer is not a JSON array");
    take(all as T[]);
    return;
  }
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  const splitter = new JsonItemSplitter();
  let began = performance.now();
  const breathe = async () => {
    if (performance.now() - began < ITEMS_SLICE_MS) return;
    await (inBackground ? idleMoment() : nextTask());
    began = performance.now();
  };
  const hand = async (text: string) => {
    for (let at = 0; at < text.length; at += FEED_CHARS) {
      for (const run of splitter.push(text.slice(at, at + FEED_CHARS))) {
        take(JSON.parse(`[${run}]`) as T[]);
        await breathe();
      }
      await breathe();
    }
  };
  for (;;) {
    const asked = performance.now();
    const { done, value } = await reader.read();
    // A read that had to wait gave the event loop back meanwhile.
    if (performance.now() - asked > 1) began = performance.now();
    if (done) break;
    await hand(decoder.decode(value, { stream: true }));
  }
  await hand(decoder.decode());
  splitter.end();
}
