import { atomWithLocalStorage } from "../../../foundation/storage/localStorageAtom";

export const appTableColumnWidthsAtom = atomWithLocalStorage("appTableColumnWidths", {});
export const appTableColumnLayoutsAtom = atomWithLocalStorage("appTableColumnLayouts", {});
