// Runs firebase-tools' command line in this process, with the Emulator UI's /api/config stand-in
// beside it: one process whose command line reads "… firebase-emulators.cjs emulators:start …" and
// that listens on the UI port, as a real suite's firebase process does (the desktop's discovery
// looks for exactly that). Arguments are firebase-tools' own; the stand-in's settings come in
// TARNEL_UI_CONFIG (JSON: projectId, host, port, hubHost, hubPort).
"use strict";
const path = require("node:path");
const { startUiConfigServer } = require("./ui-config-server.cjs");

const settings = JSON.parse(process.env.TARNEL_UI_CONFIG || "null");
delete process.env.TARNEL_UI_CONFIG;
if (!settings) {
  console.error("firebase-emulators.cjs: TARNEL_UI_CONFIG is not set");
  process.exit(2);
}

startUiConfigServer(settings).then(
  () => {
    console.log(`ui-config stand-in listening on ${settings.host}:${settings.port}`);
    require(path.join(__dirname, "..", "node_modules", "firebase-tools", "lib", "bin", "firebase.js"));
  },
  (err) => {
    console.error(`ui-config stand-in could not listen on ${settings.host}:${settings.port}: ${err.message}`);
    process.exit(1);
  },
);
