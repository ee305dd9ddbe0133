/*
 * Checks the process and port commands against live processes: a node listener, several shells and
 * the test program itself. The handlers are called directly with JSON arguments, and ok and error
 * unwrap the result while recording a failure if it is of the wrong kind. The spawned processes
 * and sockets have to stay alive while they are queried, so the tests hold on to them or use a
 * handshake before asking. The last test fixes the exact error texts for bad arguments.
 */
#include "src/host/process_info/process_commands.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace tarnel::process_info {
namespace {

using framework::CommandCaller;
using framework::CommandResult;
using framework::Json;
using testing::SpawnedProcess;
using testing::TempDir;

// Called the way the dispatcher calls them: in the guard of their registration.
const framework::CommandHandler find_firebase_emulator_pids = testing::own_command("find_firebase_emulator_pids");
// These handlers are namespace constants, so they are built before the first test runs and are
// shared by the tests.
const framework::CommandHandler get_process_info = testing::own_command("get_process_info");
const framework::CommandHandler find_pid_on_port = testing::own_command("find_pid_on_port");
const framework::CommandHandler get_listening_ports_for_pid = testing::own_command("get_listening_ports_for_pid");

const CommandCaller kCaller{"main"};

// A wrong result is recorded but does not stop the test. Null is returned then, so that value is
// not asked of an error.
Json ok(const CommandResult& result) {
  EXPECT_TRUE(result.is_ok()) << result.error_text();
  return result.is_ok() ? result.value() : Json();
}

std::string error(const CommandResult& result) {
  EXPECT_FALSE(result.is_ok()) << result.value();
  return result.error_text();
}

Json emulator_pids() { return ok(find_firebase_emulator_pids(Json::object(), kCaller)); }

// Pids are answered as unsigned numbers, so the signed pid is converted before the comparison.
bool listed(const Json& pids, pid_t pid) {
  return std::find(pids.begin(), pids.end(), Json(static_cast<std::uint32_t>(pid))) != pids.end();
}

// A node process that looks like the emulators from its command line and
// listens on one port over IPv4 and IPv6 and on a second over IPv6 only.
constexpr char kEmulatorScript[] = R"(
const net = require('net');
const both = net.createServer().listen(0, '127.0.0.1', () => {
  const port = both.address().port;
  net.createServer().listen(port, '::1', () => {
    const v6 = net.createServer().listen(0, '::1', () => console.log(port + ' ' + v6.address().port));
  });
});
)";

// Follows one process from start to end. While it runs, its pid, ports and folder are found; after
// it stops, the same queries give null, an empty list or an error, depending on the command.
TEST(ProcessInspection, FindsAnEmulatorLikeProcessItsPortsAndItsFolder) {
  TempDir project;
  // The words after the script are plain arguments that node does not act on. They are there to
  // appear in its command line, which is what the emulator search looks at.
  SpawnedProcess node({"node", "-e", kEmulatorScript, "firebase", "emulators:start", "--only", "firestore"},
                      project.path().string());
  ASSERT_GT(node.pid(), 0);
  // The script prints its line only after its last listener is up. Reading it therefore gives the
  // port numbers and also waits until the sockets can be found.
  std::istringstream line(node.read_line());
  std::uint32_t dual_port = 0, v6_port = 0;
  ASSERT_TRUE(line >> dual_port >> v6_port) << "the node listener did not start";
  const auto pid = static_cast<std::uint32_t>(node.pid());

  EXPECT_TRUE(listed(emulator_pids(), node.pid()));
  // The first port is open over both IPv4 and IPv6 but is listed once. The list is in ascending
  // order, so the two ports the system chose are sorted here too.
  EXPECT_EQ(ok(get_listening_ports_for_pid(Json{{"pid", pid}}, kCaller)),
            Json(std::vector<std::uint32_t>{std::min(dual_port, v6_port), std::max(dual_port, v6_port)}));
  EXPECT_EQ(ok(find_pid_on_port(Json{{"port", dual_port}}, kCaller)), pid);
  EXPECT_EQ(ok(find_pid_on_port(Json{{"port", v6_port}}, kCaller)), pid);

  // An unknown key in the arguments is ignored and is no error.
  auto info = ok(get_process_info(Json{{"pid", pid}, {"ignored", true}}, kCaller));
  // The system reports a working folder with its links resolved, so the expected path is made
  // canonical as well.
  EXPECT_EQ(info["cwd"], std::filesystem::canonical(project.path()).string());
  ASSERT_TRUE(info["exe"].is_string());
  EXPECT_EQ(std::filesystem::path(info["exe"].get<std::string>()).filename(), "node");
  EXPECT_EQ(info.dump().rfind("{\"cwd\":", 0), 0u) << "cwd comes first";

  node.stop();
  // The pid was copied before the process was stopped, and the remaining checks use that copy.
  EXPECT_FALSE(listed(emulator_pids(), static_cast<pid_t>(pid)));
  EXPECT_EQ(ok(find_pid_on_port(Json{{"port", dual_port}}, kCaller)), nullptr);
  EXPECT_EQ(ok(get_listening_ports_for_pid(Json{{"pid", pid}}, kCaller)), Json::array());
  EXPECT_EQ(error(get_process_info(Json{{"pid", pid}}, kCaller)), "Process " + std::to_string(pid) + " not found");
}

// Both "firebase" and "emulators:start" must occur somewhere in the command line, in either order
// and in exactly this case. They are matched as parts of the text, so "firebase-tools" counts as
// well.
TEST(ProcessInspection, EmulatorSearchNeedsBothWordsExactly) {
  // The shell stays in front of sleep, so its own command line is what is searched.
  auto shell = [](std::vector<std::string> words) {
    // The words after the script become the shell's own parameters and are not run. The trailing
    // colon gives the shell something to do after sleep; without it, a shell may replace itself
    // with sleep and lose the words.
    std::vector<std::string> argv = {"sh", "-c", "sleep 60; :"};
    argv.insert(argv.end(), words.begin(), words.end());
    return std::make_unique<SpawnedProcess>(argv);
  };
  auto listed_one = shell({"firebase", "emulators:start", "--only", "firestore"});
  auto reversed = shell({"emulators:start", "/opt/firebase-tools/lib/bin.js"});
  // One letter e serves as the end of the first word and the start of the second. The two matches
  // may overlap, so a search that continues after the first match would miss this one.
  auto shared_letter = shell({"firebasemulators:start"});
  auto capitalised = shell({"Firebase", "Emulators:Start"});
  auto upper = shell({"FIREBASE", "emulators:start"});
  auto exec = shell({"firebase", "emulators:exec"});
  auto alone = shell({"firebase"});

  auto pids = emulator_pids();
  EXPECT_TRUE(listed(pids, listed_one->pid()));
  EXPECT_TRUE(listed(pids, reversed->pid()));
  EXPECT_TRUE(listed(pids, shared_letter->pid()));
  for (auto* process : {capitalised.get(), upper.get(), exec.get(), alone.get()}) {
    EXPECT_FALSE(listed(pids, process->pid()));
  }
}

// On Linux a thread id can be opened under /proc although it is not a process. The commands have
// to tell the two apart, or a thread would be reported with its process's data.
TEST(ProcessInspection, OwnProcessInfoAndThreadsAreNotProcesses) {
  auto self = ok(get_process_info(Json{{"pid", static_cast<std::uint32_t>(::getpid())}}, kCaller));
  EXPECT_EQ(self["cwd"], std::filesystem::current_path().string());
  EXPECT_EQ(self["exe"], std::filesystem::canonical("/proc/self/exe").string());

  // The worker hands over its id and then waits on the second promise, so the id belongs to a
  // running thread during the queries.
  std::promise<pid_t> tid;
  std::promise<void> done;
  std::thread worker([&] {
    tid.set_value(::gettid());
    done.get_future().wait();
  });
  auto thread_id = static_cast<std::uint32_t>(tid.get_future().get());
  EXPECT_EQ(error(get_process_info(Json{{"pid", thread_id}}, kCaller)),
            "Process " + std::to_string(thread_id) + " not found");
  EXPECT_EQ(ok(get_listening_ports_for_pid(Json{{"pid", thread_id}}, kCaller)), Json::array());
  // This releases the worker. Without it the join below would wait forever.
  done.set_value();
  worker.join();

  EXPECT_EQ(error(get_process_info(Json{{"pid", 0}}, kCaller)), "Process 0 not found");
  // This is the largest value a u32 holds, so it passes the argument check. As a signed pid it
  // would turn into -1, yet the answer must be the ordinary "not found" with the number unchanged.
  EXPECT_EQ(error(get_process_info(Json{{"pid", 4294967295u}}, kCaller)), "Process 4294967295 not found");
}

TEST(ProcessInspection, PortWithoutListenerAnswersNull) {
  // The port in the address stays 0, which lets the system choose a free one at bind. getsockname
  // then reads back the number that was chosen.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const std::uint32_t port = ntohs(address.sin_port);
  // Bound but not listening: not a listener.
  EXPECT_EQ(ok(find_pid_on_port(Json{{"port", port}}, kCaller)), nullptr);
  ASSERT_EQ(::listen(fd, 1), 0);
  EXPECT_EQ(ok(find_pid_on_port(Json{{"port", port}}, kCaller)), static_cast<std::uint32_t>(::getpid()));
  ::close(fd);
  EXPECT_EQ(ok(find_pid_on_port(Json{{"port", 0}}, kCaller)), nullptr);
  // The highest valid port only has to be accepted. Its value is not checked because some process
  // on the machine might be listening there.
  EXPECT_TRUE(find_pid_on_port(Json{{"port", 65535}}, kCaller).is_ok());
}

// A missing key, a number outside the range and a value of the wrong type each have their own
// wording. The limits lie just below the tested values: 65535 for a port and 4294967295 for a pid.
// An array in place of an object counts as a missing key, and 1e3 is refused as floating point
// although it is a whole number.
TEST(ProcessInspection, ArgumentErrors) {
  struct Case {
    const char* command;
    Json args;
    std::string text;
  } cases[] = {
      {"find_pid_on_port", Json::object(),
       "invalid args `port` for command `find_pid_on_port`: command find_pid_on_port missing required key port"},
      {"find_pid_on_port", Json{{"port", 65536}},
       "invalid args `port` for command `find_pid_on_port`: invalid value: integer `65536`, expected u16"},
      {"find_pid_on_port", Json{{"port", -1}},
       "invalid args `port` for command `find_pid_on_port`: invalid value: integer `-1`, expected u16"},
      {"find_pid_on_port", Json{{"port", 4000.5}},
       "invalid args `port` for command `find_pid_on_port`: invalid type: floating point `4000.5`, expected u16"},
      {"find_pid_on_port", Json{{"port", "4000"}},
       "invalid args `port` for command `find_pid_on_port`: invalid type: string \"4000\", expected u16"},
      {"find_pid_on_port", Json{{"port", nullptr}},
       "invalid args `port` for command `find_pid_on_port`: invalid type: null, expected u16"},
      {"get_process_info", Json::array(),
       "invalid args `pid` for command `get_process_info`: command get_process_info missing required key pid"},
      {"get_process_info", Json{{"pid", 4294967296}},
       "invalid args `pid` for command `get_process_info`: invalid value: integer `4294967296`, expected u32"},
      {"get_process_info", Json::parse(R"({"pid": 1e3})"),
       "invalid args `pid` for command `get_process_info`: invalid type: floating point `1000.0`, expected u32"},
      {"get_process_info", Json{{"pid", true}},
       "invalid args `pid` for command `get_process_info`: invalid type: boolean `true`, expected u32"},
      {"get_listening_ports_for_pid", Json{{"pid", -1}},
       "invalid args `pid` for command `get_listening_ports_for_pid`: invalid value: integer `-1`, expected u32"},
      {"get_listening_ports_for_pid", Json{{"pid", 12.5}},
       "invalid args `pid` for command `get_listening_ports_for_pid`: invalid type: floating point `12.5`, expected u32"},
  };
  // Names other than the first two fall through to get_listening_ports_for_pid, so a case for a
  // further command needs its own branch here.
  for (const auto& c : cases) {
    std::string name = c.command;
    auto result = name == "find_pid_on_port" ? find_pid_on_port(c.args, kCaller)
                  : name == "get_process_info" ? get_process_info(c.args, kCaller)
                                               : get_listening_ports_for_pid(c.args, kCaller);
    EXPECT_EQ(error(result), c.text) << c.args;
  }
  // The second field of the caller marks the call as one with a bytes payload. The error then
  // names the payload kind and does not say that the key is missing.
  EXPECT_EQ(error(find_pid_on_port(Json::array({1, 2}), CommandCaller{"main", true})),
            "invalid args `port` for command `find_pid_on_port`: "
            "command find_pid_on_port expected a value for key port but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace tarnel::process_info
