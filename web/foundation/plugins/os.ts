import { invoke } from "../native";

// The OS-information plug-in; this host reports "linux".
export const platform = () => invoke<string>("plugin:os|platform");
export const version = () => invoke<string>("plugin:os|version");
export const arch = () => invoke<string>("plugin:os|arch");
export const locale = () => invoke<string | null>("plugin:os|locale");
