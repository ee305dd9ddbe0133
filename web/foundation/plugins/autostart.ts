import { invoke } from "../native";

// Start at login: an entry that starts the application with `--autostart`.
export const isAutostartEnabled = () => invoke<boolean>("plugin:autostart|is_enabled");
export const enableAutostart = async () => void (await invoke("plugin:autostart|enable"));
export const disableAutostart = async () => void (await invoke("plugin:autostart|disable"));
