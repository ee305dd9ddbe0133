import { version } from "../../package.json";

/** The application's version, from the web interface's package manifest. */
export const APP_VERSION: string = version;
