import { invoke } from "../native";

// Starts the application again with the same arguments, after this one ends.
export const relaunch = async () => void (await invoke("plugin:process|restart"));
