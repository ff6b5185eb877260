// Ending the process on a failure it cannot go on from (a broken preferences or repository database, a store
// that cannot be written).
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace Quennix
{

// Says why in the page first (a sticky notice, waited for until the page has run it, within pageWaitLimit; at
// once where no page is up), runs `meanwhile` while the page shows it, then shows the text in the error box and
// ends the process with exit code 1. Static destructors do not run: the caller may be any thread, holding locks
// that they would wait for.
[[noreturn]] void exitWithError(const std::string& text, const std::function<void()>& meanwhile = {});

inline constexpr const char* exitNoticeTitle = "Quennix Must Close";
inline constexpr std::chrono::seconds pageWaitLimit{5};

} // namespace Quennix
