/*
 * Runs real second processes against one instance folder to check that the first holder keeps
 * running and later launches pass it their arguments and working directory. A forked child
 * acquires the same folder and reports the outcome through its exit code, while the parent's
 * callback collects what was handed over. The folder itself is checked too: its mode is brought to
 * 0700 and a symbolic link in its place is refused.
 */
#include "src/platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "test_support.hpp"

namespace tarnel::platform {
namespace {

using testing::TempDir;

// The test thread blocks on cv until the launches are in, so the callback has to come from another
// thread; launches is touched under the mutex.
struct Received {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Launch> launches;
};

// A second process, as a second launch of the executable would be: answers its exit code.
int launch_in_child(const std::filesystem::path& folder, Launch self) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child leaves through _exit, so it neither returns into the test runner nor runs the exit
    // handlers it copied from the parent. Code 0 means handed over, 3 means any other outcome.
    auto outcome = SingleInstance::acquire(folder, self, [](Launch) {});
    ::_exit(std::holds_alternative<SingleInstance::HandedOver>(outcome) ? 0 : 3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which cannot be mistaken for the 0 of a handover.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, ASecondProcessHandsItsArgumentsToTheRunningOneAndEnds) {
  TempDir tmp;
  auto folder = tmp.path() / "app.dunmark.tarnel";
  Received received;
  auto outcome = SingleInstance::acquire(folder, {{"tarnel"}, "/"}, [&](Launch launch) {
    std::lock_guard lock(received.mutex);
    received.launches.push_back(std::move(launch));
    received.cv.notify_all();
  });
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(outcome));

  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_EQ(launch_in_child(folder, {{"/usr/bin/tarnel", "--autostart", "caf\xc3\xa9 file"}, "/home/someone"}), 0);
  EXPECT_EQ(launch_in_child(folder, {{"/usr/bin/tarnel"}, "/tmp"}), 0);
  {
    // A child may have exited before the callback has run here, so the count is awaited for up to
    // 5 seconds. The predicate also covers a notification sent before the wait began.
    std::unique_lock lock(received.mutex);
    ASSERT_TRUE(received.cv.wait_for(lock, std::chrono::seconds(5), [&] { return received.launches.size() == 2; }));
    EXPECT_EQ(received.launches[0].args,
              (std::vector<std::string>{"/usr/bin/tarnel", "--autostart", "caf\xc3\xa9 file"}));
    EXPECT_EQ(received.launches[0].cwd, "/home/someone");
    EXPECT_EQ(received.launches[1].cwd, "/tmp");
  }

  // Once the running instance ends, the next launch runs itself.
  outcome = std::string();
  // The assignment above destroyed the held SingleInstance, and that is what frees the folder for
  // this launch.
  auto next = SingleInstance::acquire(folder, {{"tarnel"}, "/"}, [](Launch) {});
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(next));
}

TEST(SingleInstance, TheFolderMustBeThisUsersAlone) {
  TempDir tmp;
  auto open_folder = tmp.path() / "open";
  std::filesystem::create_directory(open_folder);
  ::chmod(open_folder.c_str(), 0777);
  // The mode was set by chmod because create_directory is subject to the umask. A folder that is
  // too open is narrowed, not refused.
  auto outcome = SingleInstance::acquire(open_folder, {{"tarnel"}, "/"}, [](Launch) {});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(outcome));
  struct stat st {};
  ::stat(open_folder.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto link = tmp.path() / "link";
  std::filesystem::create_directory_symlink(open_folder, link);
  // The target is by now a 0700 folder that was just accepted, so it is the link itself that is
  // refused.
  auto refused = SingleInstance::acquire(link, {{"tarnel"}, "/"}, [](Launch) {});
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_NE(std::get<std::string>(refused).find("not a folder of this user"), std::string::npos);
}

}  // namespace
}  // namespace tarnel::platform
