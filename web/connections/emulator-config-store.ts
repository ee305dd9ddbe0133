import { atom } from "jotai";
import { appStore } from "../foundation/storage/appStore";
import type { EmulatorConfig } from "./emulator-config";
import { disposeFirestoreClients } from "./firestore-clients";

// In memory per window: a connection counts as connected while its entry exists.
export const emulatorConfigByConnectionAtom = atom<Record<string, EmulatorConfig>>({});

function sameFirestoreAddress(a: EmulatorConfig | undefined, b: EmulatorConfig | undefined): boolean {
  return a?.firestore?.host === b?.firestore?.host && a?.firestore?.port === b?.firestore?.port;
}

export function getEmulatorConfig(connectionId: string): EmulatorConfig | null {
  return appStore.get(emulatorConfigByConnectionAtom)[connectionId] ?? null;
}

// Cached Firestore clients hold the old address, so a move closes them first.
export function setEmulatorConfig(connectionId: string, config: EmulatorConfig): void {
  const previous = appStore.get(emulatorConfigByConnectionAtom)[connectionId];
  if (!sameFirestoreAddress(previous, config)) disposeFirestoreClients(connectionId);
  appStore.set(emulatorConfigByConnectionAtom, (all) => ({ ...all, [connectionId]: config }));
}

export function forgetEmulatorConfig(connectionId: string): void {
  if (!(connectionId in appStore.get(emulatorConfigByConnectionAtom))) return;
  disposeFirestoreClients(connectionId);
  appStore.set(emulatorConfigByConnectionAtom, (all) => {
    const { [connectionId]: _forgotten, ...rest } = all;
    return rest;
  });
}
