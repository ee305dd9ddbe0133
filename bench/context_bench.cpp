// Measures, in one run: the time to build the application context (on the
// calling thread and through the 8 MiB context thread), and the rate at which
// every embedded asset is served (looked up and decompressed), next to the
// `brotli` command-line tool decoding the same compressed files.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <cstdlib>

#include "bench/median.hpp"
#include "src/framework/application_context.hpp"
#include "src/framework/asset_protocol.hpp"

namespace fs = std::filesystem;
using tarnel::bench::median_us;
using Clock = std::chrono::steady_clock;

namespace {

// Runs `brotli -dc file` with its output discarded; true when it succeeded.
bool brotli_decode(std::string& file) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
    char brotli[] = "brotli", decompress[] = "-dc";
    char* args[] = {brotli, decompress, file.data(), nullptr};
    execvp("brotli", args);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const auto& table = tarnel::config::embedded_assets();

  const double build_us = median_us(50, [&] {
    auto context = tarnel::framework::generated_context(table);
    if (context.configuration.windows.empty()) std::abort();
  });
  const double thread_us = median_us(20, [&] {
    auto outcome = tarnel::framework::build_application_context(table);
    if (!outcome.context) std::abort();
  });
  std::printf("context build (calling thread, median of 50): %.0f us\n", build_us);
  std::printf("context build (own 8 MiB thread, median of 20): %.0f us\n", thread_us);

  std::size_t stored = 0, decoded = 0;
  for (const auto& asset : table.entries()) {
    stored += asset.stored.size();
    decoded += asset.size;
  }
  std::printf("assets: %zu files, %zu bytes stored, %zu bytes decompressed\n", table.entries().size(), stored, decoded);

  const auto serve_start = Clock::now();
  std::size_t served = 0;
  for (int r = 0; r < rounds; ++r) {
    for (const auto& asset : table.entries()) {
      auto file = tarnel::framework::resolve_asset(table, asset.key);
      if (!file || file->key != asset.key) std::abort();
      served += file->bytes.size();
    }
  }
  const double serve_s = std::chrono::duration<double>(Clock::now() - serve_start).count();
  const double ours = served / serve_s / 1e6;
  std::printf("serving every asset x%d: %.1f MB/s decompressed (%.2f ms a round)\n", rounds, ours,
              serve_s * 1e3 / rounds);

  // The same streams, decoded by the command-line tool. It decodes one file to
  // standard output per process, so its figure includes a process start a file.
  const fs::path dir = fs::temp_directory_path() / ("tarnel-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<std::string> files;
  for (const auto& asset : table.entries()) {
    files.push_back((dir / (std::to_string(files.size()) + ".br")).string());
    std::ofstream(files.back(), std::ios::binary)
        .write(asset.stored.data(), static_cast<std::streamsize>(asset.stored.size()));
  }
  std::fflush(stdout);
  const auto cli_start = Clock::now();
  bool cli_ok = true;
  for (int r = 0; r < rounds && cli_ok; ++r) {
    for (auto& file : files) cli_ok = brotli_decode(file) && cli_ok;
  }
  const double cli_s = std::chrono::duration<double>(Clock::now() - cli_start).count();
  // The tool's start-up alone: the same number of processes decoding an empty stream.
  std::string empty = (dir / "empty.br").string();
  std::ofstream(empty, std::ios::binary).put('\x3f');
  const auto idle_start = Clock::now();
  for (int r = 0; r < rounds && cli_ok; ++r) {
    for (std::size_t i = 0; i < files.size(); ++i) cli_ok = brotli_decode(empty) && cli_ok;
  }
  const double idle_s = std::chrono::duration<double>(Clock::now() - idle_start).count();
  fs::remove_all(dir);
  if (!cli_ok) {
    std::printf("brotli command-line tool: not run (is the brotli package installed?)\n");
    return 1;
  }
  const double theirs = static_cast<double>(decoded) * rounds / cli_s / 1e6;
  std::printf("brotli command-line tool, same files x%d: %.1f MB/s decompressed (%.2f ms a round)\n", rounds, theirs,
              cli_s * 1e3 / rounds);
  std::printf("ratio served / command-line tool: %.2f\n", ours / theirs);
  if (cli_s > idle_s) {
    const double decode_only = static_cast<double>(decoded) * rounds / (cli_s - idle_s) / 1e6;
    std::printf("command-line tool with its process start-up (%.2f ms a round) taken out: %.1f MB/s; ratio %.2f\n",
                idle_s * 1e3 / rounds, decode_only, ours / decode_only);
  }
  return 0;
}
