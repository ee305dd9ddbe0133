#pragma once
// The run step: assembles the application on the framework, has the context
// built, builds the application and runs the event loop. Every start-up
// failure ends the process with exit code 101 after one message on standard
// error; a second launch hands its arguments over and ends with 0.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/framework/app.hpp"
#include "src/platform/platform.hpp"

namespace tarnel::lib {

inline constexpr int kStartupFailure = 101;

// The setup hook, run when the event loop starts, after `main` exists.
std::optional<std::string> setup_app(framework::App& app);

// Returns the process's exit code.
int run(std::unique_ptr<platform::Platform> platform, std::vector<std::string> args);

}  // namespace tarnel::lib
