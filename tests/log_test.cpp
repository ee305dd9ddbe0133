/*
 * Checks the text of a log record and how the log file is opened, appended to and begun afresh.
 * The log is state shared by the whole process, so the fixture silences its standard output before
 * each test, and closes the file and turns the output on again afterwards. Old file contents are
 * made of 'x' and messages of 'm', so a search tells them apart.
 */
#include "src/framework/log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace tarnel::framework;

namespace {

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::set_stdout(false);
    // The process id keeps test programs that run side by side out of each other's folder.
    folder_ = fs::temp_directory_path() / ("tarnel-log-test-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
  }
  void TearDown() override {
    // Closed before the folder is removed, so the log does not hold on to a deleted file.
    log::close_file();
    log::set_stdout(true);
    fs::remove_all(folder_);
  }
  fs::path file() const { return folder_ / "tarnel.log"; }
  std::string contents() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void fill(std::size_t bytes) {
    fs::create_directories(folder_);
    std::ofstream(file(), std::ios::binary) << std::string(bytes, 'x');
  }
  fs::path folder_;
};

// The record's length on disk for a message of `n` bytes, source "t", level INFO.
std::size_t record_length(std::size_t n) {
  // Date and time have a fixed width, so a length taken now also holds for a record written later.
  // An empty message gives 33 bytes: 12 for the date, 10 for the time, 3 for "[t]", 6 for
  // "[INFO]", a space and a line feed.
  return log::format_record(std::chrono::system_clock::now(), "t", log::Level::info, std::string(n, 'm')).size();
}

}  // namespace

TEST(LogFormat, OneLineWithUtcDateTimeSourceAndUpperCaseLevel) {
  using namespace std::chrono;
  // A sys_days sum is a UTC time, so the expected text does not depend on the machine's time zone.
  auto when = sys_days{year{2026} / 3 / 7} + hours{4} + minutes{5} + seconds{9};
  EXPECT_EQ(log::format_record(when, "tarnel::lib", log::Level::warn, "a\nb"),
            "[2026-03-07][04:05:09][tarnel::lib][WARN] a\nb\n");
  EXPECT_EQ(log::format_record(when, "webview:app.tsx:3", log::Level::error, ""),
            "[2026-03-07][04:05:09][webview:app.tsx:3][ERROR] \n");
}

TEST_F(LogFileTest, CreatesFolderAppendsAndDropsRecordsBelowInfo) {
  fill(0);
  fs::remove_all(folder_);
  ASSERT_EQ(log::open_file(folder_), std::nullopt);
  log::record(log::Level::debug, "t", "hidden");
  log::info("t", "one");
  log::error("t", "two");
  log::close_file();
  ASSERT_EQ(log::open_file(folder_), std::nullopt);  // earlier records stay
  log::warn("t", "three");
  std::string text = contents();
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  EXPECT_NE(text.find("[t][INFO] one\n"), std::string::npos);
  EXPECT_NE(text.find("[t][ERROR] two\n"), std::string::npos);
  EXPECT_NE(text.find("[t][WARN] three\n"), std::string::npos);
}

TEST_F(LogFileTest, SizeBound) {
  struct Case {
    const char* what;
    std::size_t existing;      // bytes in the file before opening
    std::size_t message;       // message bytes of the one record written
    bool keeps_existing;       // the old bytes are still at the front
  };
  // With 33 bytes here, the exact fit is 39,962 old bytes plus a record of 38, which makes 40,000.
  // One old byte more would make 40,001, so the file starts over.
  const std::size_t rec20 = record_length(0);
  const Case cases[] = {
      {"a file of 40,000 bytes is begun afresh at opening", 40'000, 1, false},
      {"a file past the bound is begun afresh at opening", 45'000, 1, false},
      {"a record that fits exactly to the bound is appended", 40'000 - rec20 - 5, 5, true},
      {"a record one byte past the bound starts a new file", 40'000 - rec20 - 4, 5, false},
      {"39,990 bytes and a short record: new file", 39'990, 0, false},
      {"a record longer than the bound goes whole into an empty file", 0, 50'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    // For 0 not even the folder exists when the log is opened.
    if (c.existing) fill(c.existing);
    ASSERT_EQ(log::open_file(folder_), std::nullopt);
    log::info("t", std::string(c.message, 'm'));
    log::close_file();
    std::string text = contents();
    std::size_t expected_record = record_length(c.message);
    if (c.keeps_existing) {
      EXPECT_EQ(text.size(), c.existing + expected_record);
      EXPECT_LE(text.size(), 40'000u);
    } else {
      // The file holds the new record alone. No other part of the record contains an 'x', so
      // finding one would mean that old bytes survived.
      EXPECT_EQ(text.size(), expected_record);
      EXPECT_EQ(text.find('x'), std::string::npos);
    }
  }
}
