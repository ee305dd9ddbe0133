#pragma once
// The application's own commands, by the names the pages call them: the
// dispatcher's table. A command whose body has not been written yet is not in
// it, so a call answers "Command <name> not found".
#include "src/framework/app.hpp"

namespace tarnel::lib {

framework::OwnCommands own_commands();

}  // namespace tarnel::lib
