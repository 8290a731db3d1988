// Starting programs for the toolkit's own use.
#pragma once

namespace weq {

// Starts the command line in the normal show mode without waiting for it; true
// when the program was started.
bool LaunchCommand(const char *command_line);

}  // namespace weq
