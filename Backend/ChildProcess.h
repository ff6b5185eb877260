// Running a helper program of the desktop (a file dialog, the system's opener) with an argument vector,
// never through a shell, and reading what it prints.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Quennix
{

struct ProgramResult
{
    int exitCode = -1;  // 128 + the signal when it was killed
    std::string output; // its standard output
};

// The first executable file of that name in the folders of PATH.
std::optional<std::string> findOnPath(const std::string& program);

// Starts arguments[0] (a path) with the arguments and waits for it to end. Throws std::runtime_error when it
// cannot be started.
ProgramResult runProgram(const std::vector<std::string>& arguments);

} // namespace Quennix
