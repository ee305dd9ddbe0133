#pragma once
// Running a program to its end with an argument vector, never a shell:
// standard input from /dev/null, standard output and standard error captured
// whole, both drained together so that neither pipe can stall the child.
#include <optional>
#include <string>
#include <vector>

namespace tarnel::sysutil {

struct ChildRequest {
  std::string program;  // a path, or a bare name looked up in PATH
  std::vector<std::string> args;
  std::optional<std::string> cwd;  // none: the host's own working folder
};

struct ChildOutcome {
  // Set when the program could not be started or its output not read; the
  // other fields are then meaningless.
  std::optional<std::string> error;
  bool succeeded = false;  // ended by exiting with code 0
  std::string out;
  std::string err;
};

// Blocks the calling thread until the child has ended; no time limit.
ChildOutcome run_to_completion(const ChildRequest& request);

}  // namespace tarnel::sysutil
