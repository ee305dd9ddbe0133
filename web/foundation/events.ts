import table from "../../config/events.json";

// The names of the events between the host and the pages, from the one table
// that the host's build reads too.

type EventKey = keyof typeof table.events;

export interface CrossingEvent {
  name: string;
  /** The half that sends it. */
  from: "host" | "page";
  /** The place in the shell whose page will listen for it once a subsystem fills it ("pages.firestoreRequests"). */
  awaitedBy?: string;
  /** Listened for only while a connection is current. */
  heardWhile?: "connected";
}

export const CROSSING_EVENTS = table.events as Record<EventKey, CrossingEvent>;

export const EVENT = Object.fromEntries(Object.entries(CROSSING_EVENTS).map(([key, entry]) => [key, entry.name])) as Record<
  EventKey,
  string
>;
