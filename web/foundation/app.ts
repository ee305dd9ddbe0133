import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";
import { version } from "../../package.json";

/** The application's version, from the web interface's package manifest. */
export const APP_VERSION: string = version;

/** Joins the truthy class names; of conflicting utility classes the last wins. */
export function joinClassNames(...parts: ClassValue[]): string {
  return twMerge(clsx(parts));
}
