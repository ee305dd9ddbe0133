// The functions that every emulator suite of the harness loads: one of each kind that
// the Functions page tells apart (HTTPS, callable, Pub/Sub, task queue, scheduled).
// Their names, topic and log lines are read back by the tests (see ../suite.mjs).
const { onRequest, onCall } = require("firebase-functions/v2/https");
const { onMessagePublished } = require("firebase-functions/v2/pubsub");
const { onTaskDispatched } = require("firebase-functions/v2/tasks");
const { onSchedule } = require("firebase-functions/v2/scheduler");
const logger = require("firebase-functions/logger");

const EVENTS_TOPIC = "tarnel-events";

exports.helloHttp = onRequest((req, res) => {
  const name = (req.body && req.body.name) || req.query.name || "world";
  logger.info(`helloHttp answered ${name}`);
  res.json({ greeting: `Hello, ${name}!`, method: req.method });
});

exports.greetCallable = onCall((request) => {
  const name = (request.data && request.data.name) || "world";
  logger.info(`greetCallable answered ${name}`);
  return { greeting: `Hello, ${name}!`, uid: request.auth ? request.auth.uid : null };
});

exports.onTarnelEvent = onMessagePublished(EVENTS_TOPIC, (event) => {
  const message = event.data.message;
  let payload = null;
  try {
    payload = message.json;
  } catch {
    payload = message.data ? Buffer.from(message.data, "base64").toString("utf8") : null;
  }
  logger.info(`onTarnelEvent received ${JSON.stringify(payload)}`);
});

exports.processTask = onTaskDispatched(
  { retryConfig: { maxAttempts: 1 }, rateLimits: { maxConcurrentDispatches: 2 } },
  (request) => {
    logger.info(`processTask ran ${JSON.stringify(request.data)}`);
  },
);

exports.dailyDigest = onSchedule({ schedule: "every day 07:00", timeZone: "Europe/Berlin" }, () => {
  logger.info("dailyDigest ran");
});
