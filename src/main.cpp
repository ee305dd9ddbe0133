#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/framework/plugins/plugins.hpp"
#include "src/host/lib/run.hpp"
#include "src/platform/gtk/gtk_platform.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  int code = tarnel::lib::run(tarnel::platform::make_gtk_platform(), std::move(args));
  // The event loop has ended the application; workers still waiting on it are not waited for.
  // Exit handlers do not run on the way out, so a requested restart happens here.
  std::fflush(nullptr);
  tarnel::framework::plugins::restart_if_requested();
  std::_Exit(code);
}
