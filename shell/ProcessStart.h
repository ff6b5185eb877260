// The program's start: URL handlers, the single-instance test, preferences, the browser runtime and the
// main window, the main loop, and the end. Exit codes: 0 after a normal end, 1 for a second instance,
// 255 when start-up or the loop fails (the error goes to standard error and to the log).
#pragma once

#include <map>
#include <string>

namespace client
{

// "--name=value" and "--name" arguments by name (without the dashes); other arguments are ignored.
std::map<std::string, std::string> ParseSwitches(int argc, char* argv[]);

int RunProgram(int argc, char* argv[]);

} // namespace client
