/*
 * Drives command calls from a page through the application on the fake platform: a JSON message
 * carries the command, its arguments and the run's bridge key, and the reply holds a value or an
 * error text. The fixture installs small commands and an authority check that record into a shared
 * Probe, so a test can tell a call refused beforehand from one whose body ran. Other tests cover
 * the order of answers from workers, events, window commands, and the rules for navigation, logged
 * addresses and window labels.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app_harness.hpp"
#include "src/framework/log.hpp"
#include "src/framework/args.hpp"
#include "src/framework/bridge.hpp"
#include "src/sysutil/url.hpp"
#include "test_support.hpp"

namespace tarnel::framework {
namespace {

using testing::AppHarness;

// Replies are compared as whole objects, so an extra or missing field fails a test just as a wrong
// value does.
Json ok(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }
Json err(const std::string& text) { return Json{{"ok", false}, {"error", text}}; }

// Command bodies and the authority check hold references to this, so it must outlive the
// application. The counter is atomic because bodies can run on a worker while the test's thread
// reads it.
struct Probe {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> checked;  // (label, key) the authority saw
  std::atomic<int> runs{0};
  // Taken when the Probe is constructed, so that has to happen on the test's thread, which the
  // harness uses as the main thread.
  std::thread::id main = std::this_thread::get_id();
};

// The flag after each own command's body picks its thread: true for the main thread, false for a
// worker. The onMain value in echo_count's answer and the answer of where_am_i make that visible.
AppBuilder builder_for(Probe& probe) {
  OwnCommands own;
  own["echo_count"] = {[&probe](const Json& args, const CommandCaller& caller) {
                         // Read before the counter goes up: a missing or wrong count ends the body
                         // here, so runs stays unchanged for bad arguments.
                         ArgReader(args, caller, "echo_count").u64("count");
                         ++probe.runs;
                         return CommandResult::ok(Json{{"args", args},
                                                       {"caller", caller.window_label},
                                                       {"onMain", std::this_thread::get_id() == probe.main}});
                       },
                       false};
  own["where_am_i"] = {[&probe](const Json&, const CommandCaller&) {
                         return CommandResult::ok(std::this_thread::get_id() == probe.main);
                       },
                       true};
  own["explode"] = {[](const Json&, const CommandCaller&) -> CommandResult { throw std::runtime_error("boom"); },
                    false};
  Plugin plugin;
  plugin.name = "probe";
  plugin.commands["ping"] = [&probe](const Json& args, const CommandCaller&) {
    ++probe.runs;
    // A missing n counts as 0, so the answer is then 1.
    return CommandResult::ok(args.value("n", 0) + 1);
  };
  AppBuilder builder;
  builder.plugin(std::move(plugin)).invoke_handler(std::move(own));
  return builder;
}

// An empty answer permits the call. Commands of the probe plug-in pass for main alone, event and
// window commands for every label, and the remaining keys get the refusal text.
CommandCheck authority_for(Probe& probe) {
  return [&probe](const std::string& label, const std::string& key) -> std::optional<std::string> {
    std::lock_guard lock(probe.mutex);
    // Noted before the decision, so refused calls appear in the list too.
    probe.checked.emplace_back(label, key);
    // A search with rfind from position 0 can match only at the start, which makes this a prefix
    // test.
    if (label == "main" && key.rfind("plugin:probe|", 0) == 0) return std::nullopt;
    if (key.rfind("plugin:event|", 0) == 0 || key.rfind("plugin:window|", 0) == 0) return std::nullopt;
    return "Command " + key + " not allowed by ACL";
  };
}

// Each test gets its own application with two open windows. probe is declared before h, so it
// exists when the builder captures it and is destroyed only after the application.
class DispatcherTest : public ::testing::Test {
 protected:
  Probe probe;
  AppHarness h{builder_for(probe), authority_for(probe)};
  void SetUp() override {
    h.open("main");
    h.open("workspace-1a2b3c4d");
  }
};

TEST_F(DispatcherTest, OwnCommandsRunWhereTheyMustAndAnswerTheirValue) {
  // The whole argument object reaches the body, including keys that it does not read.
  Json answer = h.call("workspace-1a2b3c4d", "echo_count", {{"count", 2}, {"extra", "kept"}});
  EXPECT_EQ(answer, ok({{"args", {{"count", 2}, {"extra", "kept"}}}, {"caller", "workspace-1a2b3c4d"}, {"onMain", false}}));
  EXPECT_EQ(h.call("main", "where_am_i"), ok(true));
  // Own commands consult no authority.
  EXPECT_TRUE(probe.checked.empty());
}

TEST_F(DispatcherTest, RefusalsAndFailuresAnswerTheirTextAndRunNothing) {
  struct Case {
    const char* what;
    std::string label, command, page;
    Json expected;
  };
  const Case cases[] = {
      {"unknown own command", "main", "nope", "tarnel://localhost/index.html", err("Command nope not found")},
      {"a name differing only in case", "main", "Echo_count", "tarnel://localhost/", err("Command Echo_count not found")},
      {"refused plug-in command", "workspace-1a2b3c4d", "plugin:probe|ping", "tarnel://localhost/index.html",
       err("Command plugin:probe|ping not allowed by ACL")},
      {"granted but unknown plug-in command", "main", "plugin:probe|pong", "tarnel://localhost/index.html",
       err("Command plugin:probe|pong not found")},
      {"a page of another origin", "main", "echo_count", "https://example.com/",
       err("Command calls are refused for pages outside the application")},
      {"a look-alike origin", "main", "echo_count", "tarnel://localhost.evil/",
       err("Command calls are refused for pages outside the application")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A count of 1 is valid for echo_count, so in the foreign-page cases only the refusal keeps
    // its body from running.
    EXPECT_EQ(h.call(c.label, c.command, {{"count", 1}}, c.page), c.expected);
  }
  // A frame inside the page posts without the run's bridge key, or with another.
  const std::string key = h.app->bridge_key();
  EXPECT_EQ(key.size(), 64u);
  // In turn: no key, an empty one, one of the right length but wrong content, the real one less
  // its first character, and a number instead of text.
  for (const Json& sent : {Json(nullptr), Json(""), Json(std::string(64, '0')), Json(key.substr(1)), Json(7)}) {
    SCOPED_TRACE(sent.dump());
    Json message{{"cmd", "echo_count"}, {"args", {{"count", 1}}}, {"id", 3}};
    // Null stands for leaving the field out altogether, not for sending a null.
    if (!sent.is_null()) message["key"] = sent;
    EXPECT_EQ(Json::parse(h.fake->page_call("main", message.dump())),
              err("Command calls are refused for pages outside the application"));
  }
  // Checked before the first permitted call, since the ping below raises the counter.
  EXPECT_EQ(probe.runs.load(), 0);
  EXPECT_EQ(h.call("main", "plugin:probe|ping", {{"n", 41}}), ok(42));
  // The refused plug-in calls above were recorded as well, so only the last entry is compared.
  EXPECT_EQ(probe.checked.back(), (std::pair<std::string, std::string>("main", "plugin:probe|ping")));
}

TEST_F(DispatcherTest, MalformedMessagesBytesPayloadsAndThrowingBodiesNeverReachTheBodyOrCrash) {
  // Not JSON, not an object, no cmd, and a cmd that is not text. None of them carries a key, yet
  // the answer is not the refusal for outside pages: the shape of a message is checked before its
  // key.
  for (const char* message : {"not json", "[1,2]", "{\"args\":{}}", "{\"cmd\":7}"}) {
    SCOPED_TRACE(message);
    EXPECT_EQ(Json::parse(h.fake->page_call("main", message)), err("invalid command call"));
  }
  // Built by hand because the harness's call has no way to set the bytes flag. Named arguments
  // cannot be read from a bytes payload, so the request for count fails.
  Json bytes{{"cmd", "echo_count"}, {"args", {1, 2, 3}}, {"bytes", true}, {"key", h.app->bridge_key()}};
  EXPECT_EQ(Json::parse(h.fake->page_call("main", bytes.dump())),
            err("invalid args `count` for command `echo_count`: command echo_count expected a value for key count "
                "but the IPC call used a bytes payload"));
  EXPECT_EQ(h.call("main", "echo_count", {{"count", "x"}}),
            err("invalid args `count` for command `echo_count`: invalid type: string \"x\", expected u64"));
  EXPECT_EQ(h.call("main", "echo_count", Json::object()),
            err("invalid args `count` for command `echo_count`: command echo_count missing required key count"));
  EXPECT_EQ(probe.runs.load(), 0);
  // An exception from a body becomes an error reply with its what() text. The call after it shows
  // that the dispatcher still answers.
  EXPECT_EQ(h.call("main", "explode"), err("command explode failed: boom"));
  EXPECT_EQ(h.call("main", "where_am_i"), ok(true));
}

// slow can finish early only after the page has received the answer of fast, which was sent later.
// The order fast, slow therefore shows that neither the event loop nor the other command waited
// for slow's worker.
TEST(Dispatcher, NeverWaitsForAWorkerAnswersComeAsTasksFinish) {
  std::mutex mutex;  // guards answered and fast_answered
  std::condition_variable cv;
  std::vector<std::string> answered;
  bool fast_answered = false;
  OwnCommands own;
  // Answers only once the later call's answer has reached the page; gives up
  // after a while rather than hold the suite.
  own["slow"] = {[&](const Json&, const CommandCaller&) {
                   std::unique_lock lock(mutex);
                   // The wait gives up the mutex while it sleeps; otherwise the reply callback
                   // could not take it to set fast_answered.
                   cv.wait_for(lock, std::chrono::seconds(10), [&] { return fast_answered; });
                   return CommandResult::ok("slow");
                 },
                 false};
  own["fast"] = {[](const Json&, const CommandCaller&) { return CommandResult::ok("fast"); }, false};
  AppBuilder builder;
  builder.invoke_handler(own);
  AppHarness h(std::move(builder));
  h.open("main");
  auto send = [&](const char* name) {
    Json call{{"cmd", name}, {"args", Json::object()}, {"key", h.app->bridge_key()}};
    // Goes to the host directly, as page_call returns the reply itself and so would not let a
    // second call go out before the first is answered.
    h.fake->host()->page_message("main", "tarnel://localhost/", call.dump(),
                                 [&](std::string reply) {
                                   std::lock_guard lock(mutex);
                                   answered.push_back(Json::parse(reply)["value"]);
                                   // Once set, the flag stays set, so the later answer from slow
                                   // does not clear it.
                                   fast_answered = fast_answered || answered.back() == "fast";
                                   cv.notify_all();
                                 });
  };
  send("slow");  // would block the loop if the dispatcher waited for it
  send("fast");
  // 15 seconds outlast the 10 that slow waits at most, so a held-up fast can show as a wrong order
  // instead of a timeout.
  ASSERT_TRUE(h.fake->run_until([&] {
    std::lock_guard lock(mutex);
    return answered.size() == 2;
  }, std::chrono::milliseconds(15000)));
  // The predicate released its lock when it returned, so the list is locked again for the
  // comparison.
  std::lock_guard lock(mutex);
  EXPECT_EQ(answered, (std::vector<std::string>{"fast", "slow"}));
}

TEST_F(DispatcherTest, EventsReachEveryWindowOrOneByLabelAndBadNamesAreRefused) {
  EXPECT_EQ(h.call("main", "plugin:event|emit", {{"event", "tray://open-settings"}}), ok(nullptr));
  EXPECT_EQ(h.call("main", "plugin:event|emit_to",
                   {{"target", "workspace-1a2b3c4d"}, {"event", "workspace://adopt-tab"}, {"payload", {{"x", 3}}}}),
            ok(nullptr));
  EXPECT_EQ(h.call("main", "plugin:event|emit", {{"event", "bad name!"}}), err(std::string(kInvalidEventName)));
  // A label without a window is not an error; the event just reaches nobody.
  EXPECT_EQ(h.call("main", "plugin:event|emit_to", {{"target", "gone"}, {"event", "a"}}), ok(nullptr));

  auto events = [&](const char* label) {
    std::vector<Json> out;
    for (const auto& text : h.fake->window(label)->events) out.push_back(Json::parse(text));
    return out;
  };
  // An event sent without a payload arrives with a null one.
  Json settings{{"event", "tray://open-settings"}, {"payload", nullptr}};
  Json adopt{{"event", "workspace://adopt-tab"}, {"payload", {{"x", 3}}}};
  // The sender receives its own broadcast, but not the event meant for the other window. The
  // refused name and the event for the missing window left no trace in either list.
  EXPECT_EQ(events("main"), std::vector<Json>{settings});
  EXPECT_EQ(events("workspace-1a2b3c4d"), (std::vector<Json>{settings, adopt}));
}

TEST_F(DispatcherTest, WindowCommandsAnswerForTheCallingWindowOrANamedOne) {
  // Hiding the other window makes the two visibility answers differ, so they show which window
  // each call was about.
  h.app->window_action("workspace-1a2b3c4d", platform::WindowAction::hide);
  EXPECT_EQ(h.call("main", "plugin:window|is_visible"), ok(true));
  EXPECT_EQ(h.call("main", "plugin:window|is_visible", {{"label", "workspace-1a2b3c4d"}}), ok(false));
  // The count, or none to remove it; these desktops show no badge, but a bad value is refused.
  EXPECT_EQ(h.call("main", "plugin:window|set_badge_count", {{"value", 3}}), ok(nullptr));
  EXPECT_EQ(h.call("main", "plugin:window|set_badge_count", {{"value", nullptr}}), ok(nullptr));
  for (const Json& bad : {Json(-1), Json("3"), Json(1.5)}) {
    Json refused = h.call("main", "plugin:window|set_badge_count", {{"value", bad}});
    EXPECT_EQ(refused["ok"], false) << bad;
    // Only the start of the message is compared, as the rest differs with the bad value.
    EXPECT_EQ(refused["error"].get<std::string>().rfind("invalid args `value` for command `set_badge_count`: ", 0), 0u) << refused;
  }
  // A press on a drag region hands the calling window to the window manager to move.
  EXPECT_EQ(h.call("workspace-1a2b3c4d", "plugin:window|start_dragging"), ok(nullptr));
  // The move is counted on the window that called and not on main.
  EXPECT_EQ(h.fake->window("workspace-1a2b3c4d")->moves_started, 1);
  EXPECT_EQ(h.fake->window("main")->moves_started, 0);
  EXPECT_EQ(h.call("main", "plugin:window|get_all_windows"), ok({"main", "workspace-1a2b3c4d"}));
  EXPECT_EQ(h.call("main", "plugin:window|is_visible", {{"label", "nope"}}), err("window not found: nope"));
  // A page's close request closes a window no listener keeps.
  EXPECT_EQ(h.call("workspace-1a2b3c4d", "plugin:window|close"), ok(nullptr));
  EXPECT_EQ(h.fake->window("workspace-1a2b3c4d"), nullptr);
}

TEST(BridgeRules, NavigationStaysOnTheApplicationAndOnlyClickedWebLinksOpenOutside) {
  using platform::Navigation;
  struct Case {
    const char* uri;
    bool new_window;
    bool user_action;
    Navigation expected;
  };
  // The application's own pages load in place, with or without a click, but not in a new window.
  // Web links go outside only on a click, whether or not they ask for a new window. Of the other
  // schemes only about:blank is let through. The localhostevil case shows that the host must match
  // whole, not just by its beginning.
  const Case cases[] = {
      {"tarnel://localhost/index.html", false, false, Navigation::allow},
      {"tarnel://localhost/settings", false, true, Navigation::allow},
      {"tarnel://localhost/index.html", true, true, Navigation::refuse},
      {"tarnel://localhostevil/x", false, true, Navigation::refuse},
      {"https://console.firebase.google.com/", false, true, Navigation::open_externally},
      {"http://localhost:4000/", true, true, Navigation::open_externally},
      // Loaded by the page itself: an invisible frame, a script, a redirect.
      {"https://console.firebase.google.com/", false, false, Navigation::refuse},
      {"http://localhost:4000/", true, false, Navigation::refuse},
      {"file:///etc/passwd", false, true, Navigation::refuse},
      {"data:text/html,<script>1</script>", false, true, Navigation::refuse},
      {"javascript:alert(1)", false, true, Navigation::refuse},
      {"about:blank", false, false, Navigation::allow},
      {"mailto:a@b.c", true, true, Navigation::refuse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(navigation_decision(c.uri, c.new_window, c.user_action), c.expected);
  }
}

TEST(BridgeRules, LoggedAddressesShowNoQueryNoBodyAndAShortPath) {
  // User data, query and fragment are dropped while the port stays. A path is cut after 40
  // characters: the slash and 39 of the 100 letters, then an ellipsis. For data and javascript
  // only the scheme remains. Newlines and spaces turn into question marks, so an address stays on
  // one log line. Text that is no address is described by its length alone, here 17.
  const std::pair<std::string, std::string> cases[] = {
      {"https://h.example/a/b?token=secret#frag", "https://h.example/a/b"},
      {"http://user:pw@127.0.0.1:9000/x", "http://127.0.0.1:9000/x"},
      {"https://h.example?q=1", "https://h.example"},
      {"https://h.example/" + std::string(100, 'p'), "https://h.example/" + std::string(39, 'p') + "\u2026"},
      {"data:text/html," + std::string(600, 'x') + "<script>alert(1)</script>", "data:\u2026"},
      {"javascript:fetch('//evil')", "javascript:\u2026"},
      {"file:///home/u/.ssh/id_rsa", "file:///home/u/.ssh/id_rsa"},
      {"https://h.example/a\nb c", "https://h.example/a?b?c"},
      {"no address at all", "(an address of 17 characters)"},
  };
  for (const auto& [uri, shown] : cases) EXPECT_EQ(sysutil::url_outline(uri), shown) << uri;
}

TEST_F(DispatcherTest, AForeignPageIsLoggedByItsOutlineOnly) {
  testing::TempDir folder;
  // Standard output is off while the log goes to the file, and is turned on again below for the
  // tests that follow.
  log::set_stdout(false);
  ASSERT_FALSE(log::open_file(folder.path()));
  const Json answer = h.call("main", "echo_count", {{"count", 1}}, "https://h.example/callback?code=secret#token");
  // The log is closed before it is read back.
  log::close_file();
  log::set_stdout(true);
  EXPECT_EQ(answer, err("Command calls are refused for pages outside the application"));
  const std::string logged = testing::read_file(folder / std::string(log::kFileName));
  // The newline in the sought text matters: the line has to end right after the path, which rules
  // out a query or fragment behind it.
  EXPECT_NE(logged.find("Dropped a bridge message from a page outside the application: https://h.example/callback\n"),
            std::string::npos)
      << logged;
  EXPECT_EQ(logged.find("secret"), std::string::npos);
}

TEST(BridgeRules, TheScriptCarriesOnlyASafeLabel) {
  EXPECT_TRUE(is_safe_window_label("workspace-1a2b-C"));
  // The label is written between quotes into the page script, so a quote, a backslash or a closing
  // script tag in it could break out of that string. Empty labels, spaces and non-ASCII letters
  // are refused too.
  for (const char* bad : {"", "a\"b", "a\\b", "main</script>", "a b", "ä"}) EXPECT_FALSE(is_safe_window_label(bad)) << bad;
  AppBuilder builder;
  AppHarness h(std::move(builder));
  platform::WindowOptions options;
  // Pasted into the script as it is, this label would close the string and run the alert as code.
  options.label = "x\";alert(1)//";
  EXPECT_EQ(h.app->create_window(options), "invalid window label `x\";alert(1)//`");
  options.label = "main";
  // The same options with only the label changed are accepted, so the refusal above was due to the
  // label.
  EXPECT_EQ(h.app->create_window(options), std::nullopt);
  // An ASSERT, because front() on an empty list is undefined behaviour.
  ASSERT_FALSE(h.fake->window("main")->options.page_scripts.empty());
  EXPECT_NE(h.fake->window("main")->options.page_scripts.front().find("label: \"main\""), std::string::npos);
}

}  // namespace
}  // namespace tarnel::framework
