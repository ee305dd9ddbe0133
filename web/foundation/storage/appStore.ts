import { getDefaultStore } from "jotai";

// The one atom store of a window: persisted atoms load into it outside React,
// and `Providers` hands the same store to the component tree.
export const appStore = getDefaultStore();
