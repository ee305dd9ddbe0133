#pragma once
// The application's own commands, by the names the pages call them: the
// dispatcher's one table, each row saying whether the command runs on the main
// thread; the application builder wraps every handler in the one guard. A
// command whose body has not been written yet is not in it, so a call answers
// "Command <name> not found".
#include <memory>

#include "src/framework/app.hpp"

namespace tarnel::lib {

// The table is made before the application exists; the commands that need it
// find it in `app`, which the run step fills once the build has succeeded.
using framework::AppSlot;

framework::OwnCommands own_commands(AppSlot app);

}  // namespace tarnel::lib
