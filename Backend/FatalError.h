// Ending the process on a failure it cannot go on from (a broken preferences or repository database).
#pragma once

#include <string>

namespace Quennix
{

// Shows the text in the error box, then ends the process with exit code 1. Static destructors do not run:
// the caller may be any thread, holding locks that they would wait for.
[[noreturn]] void exitWithError(const std::string& text);

} // namespace Quennix
