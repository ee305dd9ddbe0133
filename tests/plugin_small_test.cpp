/*
 * Runs the autostart, OS, path, log, window-state, screenshot and notification plug-ins, plus the
 * file URI helper, and checks their answers and the files they leave behind. Most command tests
 * build a plug-in over a temporary home, wrap its command list in Commands and call the commands
 * by name, so errors come back as text from the guard. The window-state tests use the store
 * directly, and write its file by hand where they need exact or broken content. The log is shared
 * by the whole process, so its test has to switch stdout logging back on when it is done.
 */
#include <gtest/gtest.h>

#include <map>

#include "src/framework/file_uri.hpp"
#include "src/framework/log.hpp"
#include "src/framework/plugins/notification.hpp"
#include "src/framework/plugins/screenshots.hpp"
#include "src/framework/plugins/small_plugins.hpp"
#include "src/framework/plugins/window_state.hpp"
#include "tests/plugin_test_support.hpp"

using namespace tarnel::framework::plugins;
using tarnel::framework::CommandCaller;
using tarnel::framework::CommandResult;
using tarnel::framework::Json;
namespace fs = std::filesystem;

using tarnel::test::Commands;

// The program path contains a space, so the Exec line shows whether the path stays one argument.
// The entry file is named after the application id, while the display name goes only into the Name
// line.
TEST(AutostartPlugin, WritesAnEntryThatStartsTheExecutableWithTheLaunchArgument) {
  tarnel::test::TempHome home;
  auto folders = home.folders();
  Autostart autostart(folders.autostart, "app.dunmark.tarnel", "Tarnel", "/opt/My Apps/tarnel", {"--autostart"});
  Commands cmd(autostart.commands());
  EXPECT_EQ(cmd("is_enabled").value(), false);
  ASSERT_TRUE(cmd("enable").is_ok());
  EXPECT_EQ(cmd("is_enabled").value(), true);
  auto text = tarnel::test::read_text(folders.autostart / "app.dunmark.tarnel.desktop");
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nName=Tarnel\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/opt/My Apps/tarnel\" \"--autostart\"\n"), std::string::npos) << text;
  ASSERT_TRUE(cmd("disable").is_ok());
  EXPECT_EQ(cmd("is_enabled").value(), false);
  EXPECT_TRUE(cmd("disable").is_ok()) << "disabling twice is no failure";

  // The desktop's own switch turns an entry off.
  tarnel::test::write_text(autostart.entry_file(), autostart.entry_text() + "Hidden=true\n");
  // The file exists at this point, so is_enabled has to read the entry's content. A check for the
  // file alone would answer true here.
  EXPECT_EQ(cmd("is_enabled").value(), false);
}

// The target path is made a non-empty directory, which forces the last step of writing the entry
// to fail. The test needs no permission changes for that, so it also works when run as root.
TEST(AutostartPlugin, AFailedEnableSaysWhyAndLeavesNoTemporaryFile) {
  tarnel::test::TempHome home;
  auto folders = home.folders();
  Autostart autostart(folders.autostart, "app.dunmark.tarnel", "Tarnel", "/usr/bin/tarnel", {"--autostart"});
  // A folder in the entry's place cannot be renamed over.
  fs::create_directories(autostart.entry_file() / "occupied");
  auto result = Commands(autostart.commands())("enable");
  ASSERT_FALSE(result.is_ok());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // system's own reason follows the colon and is left open because its wording can vary.
  EXPECT_EQ(result.error_text().rfind("failed to write the autostart entry " + autostart.entry_file().string() + ": ", 0), 0u)
      << result.error_text();
  // The blocking directory is the one name allowed to remain. A temporary file left by the failed
  // write would show up as a second name.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folders.autostart)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"app.dunmark.tarnel.desktop"});
}

// Two layers of escaping apply. Quoting puts a backslash before a quote, dollar, backtick or
// backslash, and the entry's string format then doubles each backslash. So a\b first becomes a\\b
// and ends with four backslashes in the file. A percent sign is doubled because a single one
// starts a field code in Exec.
TEST(AutostartPlugin, QuotesExecArgumentsAsDesktopEntriesRequire) {
  EXPECT_EQ(desktop_exec_argument("/a b/c"), "\"/a b/c\"");
  EXPECT_EQ(desktop_exec_argument("x\"y"), "\"x\\\\\"y\"");
  EXPECT_EQ(desktop_exec_argument("$HOME`"), "\"\\\\$HOME\\\\`\"");
  EXPECT_EQ(desktop_exec_argument("a\\b"), "\"a\\\\\\\\b\"");
  EXPECT_EQ(desktop_exec_argument("100%"), "\"100%%\"");
}

TEST(OsAndPathPlugins, AnswerWhatThePagesRead) {
  // The part from the dot or at sign on is dropped and the underscore becomes a hyphen. The C
  // locale names no language, so it gives no tag at all instead of "C".
  EXPECT_EQ(locale_tag("de_DE.UTF-8"), "de-DE");
  EXPECT_EQ(locale_tag("pt_BR@euro"), "pt-BR");
  EXPECT_EQ(locale_tag("C.UTF-8"), std::nullopt);
  // The version and locale are handed in and come back unchanged, which keeps the test independent
  // of the machine. The platform name is not among the supplied strings.
  Commands os(os_commands({"x86_64", "12", "fr-FR"}));
  EXPECT_EQ(os("platform").value(), "linux");
  EXPECT_EQ(os("version").value(), "12");
  EXPECT_EQ(os("locale").value(), "fr-FR");

  tarnel::test::TempHome home;
  auto folders = home.folders();
  Commands path(path_commands(folders));
  // Pages name a base folder by number. Here 7 gives the download folder and 14 the data folder,
  // with the optional path appended, while a number outside the known set is an error and not an
  // empty path.
  EXPECT_EQ(path("resolve_directory", {{"directory", 7}}).value(), folders.download.string());
  EXPECT_EQ(path("resolve_directory", {{"directory", 14}, {"path", "mutations"}}).value(), (folders.data / "mutations").string());
  EXPECT_EQ(path("resolve_directory", {{"directory", 99}}).error_text(), "unknown path");
  EXPECT_EQ(path("join", {{"paths", {folders.download.string(), "report (1).pdf"}}}).value(),
            (folders.download / "report (1).pdf").string());
  // Parent steps are resolved in the text itself: /a/b with ../c becomes /a/c, without the test
  // creating either folder.
  EXPECT_EQ(path("join", {{"paths", {"/a/b", "../c"}}}).value(), "/a/c");
}

TEST(LogPlugin, PageRecordsCarryTheirLevelAndLocation) {
  tarnel::test::TempHome home;
  tarnel::framework::log::set_stdout(false);
  ASSERT_FALSE(tarnel::framework::log::open_file(home.root()));
  Commands log(log_commands());
  ASSERT_TRUE(log("log", {{"level", 4}, {"message", "slow"}, {"location", "load@tarnel://localhost/assets/a.js:1:2"}}).is_ok());
  ASSERT_TRUE(log("log", {{"level", 5}, {"message", "two\nlines"}}).is_ok());
  // Level 2 is a valid level, so the call succeeds, yet the record is filtered out of the file.
  // Level 9 differs: it is refused with an error.
  ASSERT_TRUE(log("log", {{"level", 2}, {"message", "dropped"}}).is_ok());
  EXPECT_EQ(log("log", {{"level", 9}, {"message", "x"}}).error_text(), "invalid log level: 9");
  // The file is closed before it is read, so the check sees the finished log.
  tarnel::framework::log::close_file();
  tarnel::framework::log::set_stdout(true);
  auto text = tarnel::test::read_text(home.root() / "tarnel.log");
  EXPECT_NE(text.find("][webview:load@tarnel://localhost/assets/a.js:1:2][WARN] slow\n"), std::string::npos) << text;
  // Without a location the tag is plain [webview], and the line break inside the message is kept
  // as it is.
  EXPECT_NE(text.find("][webview][ERROR] two\nlines\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("dropped"), std::string::npos);
}

TEST(WindowStatePlugin, RemembersPlainPlacementAndSkipsExcludedWindows) {
  tarnel::test::TempHome home;
  auto file = home.root() / "data" / kWindowStateFile;
  {
    // The inner block ends this store's life before the file is read, so the check holds whether
    // the store writes at once or on destruction.
    WindowStateStore store(file, {"demo-control-panel"});
    tarnel::platform::WindowState s;
    s.width = 1200, s.height = 700, s.x = 40, s.y = 50, s.visible = true;
    store.remember("main", s);
    store.remember("demo-control-panel", s);
    s.maximized = true, s.width = 1920, s.height = 1080, s.x = 0, s.y = 0;
    store.remember("main", s);  // maximised: the plain placement stays
  }
  auto saved = Json::parse(tarnel::test::read_text(file));
  EXPECT_FALSE(saved.contains("demo-control-panel"));
  EXPECT_EQ(saved["main"]["width"], 1200);
  EXPECT_EQ(saved["main"]["maximized"], true);

  WindowStateStore reread(file, {"demo-control-panel"});
  reread.load();
  tarnel::platform::WindowOptions main_options, demo_options;
  main_options.label = "main";
  demo_options.label = "demo-control-panel";
  const std::vector<tarnel::platform::Monitor> screen{{0, 0, 1920, 1080}};
  reread.apply(main_options, screen);
  reread.apply(demo_options, screen);
  EXPECT_EQ(main_options.width, 1200);
  EXPECT_EQ(main_options.x, 40);
  EXPECT_TRUE(main_options.maximized);
  // Nothing in the test sets 800. It is the width the options started with, which shows that apply
  // left the excluded window alone.
  EXPECT_EQ(demo_options.width, 800);

  tarnel::test::write_text(file, "{ broken");
  WindowStateStore broken(file, {});
  broken.load();
  EXPECT_FALSE(broken.saved("main"));
}

// A saved position is used only if a corner of the window falls on a monitor that is present now.
// The size is restored in both cases.
TEST(WindowStatePlugin, SavedPositionNeedsACornerOnAPresentMonitor) {
  using tarnel::platform::Monitor;
  const std::vector<Monitor> one{{0, 0, 1920, 1080}};
  const std::vector<Monitor> two{{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
  struct Case {
    const char* what;
    int x, y;
    std::vector<Monitor> monitors;
    bool placed;
  };
  // The saved size is 1100 by 800 throughout. At -1000, -700 the bottom-right corner lies at 100,
  // 100 and is on the monitor. At x = -1100 the right edge is -1100 + 1100 = 0, so the last pixel
  // column is -1, just outside.
  const Case cases[] = {
      {"wholly on the monitor", 40, 50, one, true},
      {"only the bottom-right corner on it", -1000, -700, one, true},
      {"right edge one pixel short of it", -1100, 100, one, false},
      {"bottom edge one pixel short of it", 100, -800, one, false},
      {"on the second monitor", 2000, 100, two, true},
      {"that monitor gone", 2000, 100, one, false},
      {"no monitor known", 40, 50, {}, false},
  };
  tarnel::test::TempHome home;
  auto file = home.root() / "data" / kWindowStateFile;
  for (const Case& c : cases) {
    tarnel::test::write_text(file, Json{{"main", {{"width", 1100}, {"height", 800}, {"x", c.x}, {"y", c.y}}}}.dump());
    WindowStateStore store(file, {});
    store.load();
    tarnel::platform::WindowOptions options;
    options.label = "main";
    // Centring starts switched on, so the test can tell a restored position, which must clear it,
    // from a refused one, which must leave it on and x unset.
    options.center = true;
    store.apply(options, c.monitors);
    EXPECT_EQ(options.x, c.placed ? std::optional(c.x) : std::nullopt) << c.what;
    EXPECT_EQ(options.center, !c.placed) << c.what;
    EXPECT_EQ(std::pair(options.width, options.height), std::pair(1100, 800)) << "the size applies either way: " << c.what;
  }
}

TEST(ScreenshotsPlugin, WritesIntoItsOwnFolderAndClearsIt) {
  tarnel::test::TempHome home;
  auto folder = home.root() / "data/screenshots";
  std::vector<std::string> captured;
  // The first function lists the windows and the second captures one by label. The capture fills
  // png and returns an error text, so an empty optional means success.
  WindowSource source{[] { return std::vector<CapturableWindow>{{"main", "Tarnel"}, {"workspace-1a2b3c4d", "Tarnel"}}; },
                      [&](const std::string& label, std::string& png) -> std::optional<std::string> {
                        captured.push_back(label);
                        png = "\x89PNG fake";
                        return std::nullopt;
                      }};
  Commands shots(screenshot_commands(folder, source));
  auto windows = shots("get_screenshotable_windows").value();
  ASSERT_EQ(windows.size(), 2u);
  // Ids are positions in the list counted from 1. Both windows share a title, so the label in name
  // is what tells them apart.
  EXPECT_EQ(windows[1], (Json{{"id", 2}, {"name", "workspace-1a2b3c4d"}, {"title", "Tarnel"}, {"appName", "tarnel"}}));
  auto path = shots("get_window_screenshot", {{"id", 2}});
  ASSERT_TRUE(path.is_ok()) << path.error_text();
  EXPECT_EQ(path.value(), (folder / "window-2.png").string());
  EXPECT_EQ(tarnel::test::read_text(folder / "window-2.png"), "\x89PNG fake");
  // Listing the windows captures nothing; only the requested window was rendered.
  EXPECT_EQ(captured, std::vector<std::string>{"workspace-1a2b3c4d"});
  EXPECT_EQ(shots("get_window_screenshot", {{"id", 3}}).error_text(), "window not found: 3");
  ASSERT_TRUE(shots("clear_screenshots").is_ok());
  EXPECT_FALSE(fs::exists(folder));
}

TEST(NotificationPlugin, PermissionIsGrantedOnThisDesktop) {
  Commands n(notification_commands());
  EXPECT_EQ(n("is_permission_granted").value(), true);
  EXPECT_EQ(n("request_permission").value(), "granted");
}

// Escaping works on bytes, not characters. The two bytes C3 A9 become %C3%A9, and the lone E9,
// which is not valid UTF-8, still becomes %E9. Slashes stay, so the path keeps its structure.
TEST(FileUri, EscapesEveryByteOutsideTheUnreservedAsciiSet) {
  EXPECT_EQ(tarnel::framework::file_uri("/home/ada/.local/share/app.dunmark.tarnel/logs"),
            "file:///home/ada/.local/share/app.dunmark.tarnel/logs");
  EXPECT_EQ(tarnel::framework::file_uri("/tmp/a b/\xC3\xA9t\xE9%#?~_-"),
            "file:///tmp/a%20b/%C3%A9t%E9%25%23%3F~_-");
}
