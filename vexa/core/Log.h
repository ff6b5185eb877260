// The program's one log sink, below every layer. Library and backend code write here; the shell installs
// the sink that carries each line to the page's console and the debug log. Until a sink is installed,
// lines go to standard error.
#pragma once

#include <functional>
#include <string>

namespace vexa::log
{

enum class Severity
{
    debug, // the page's developer-mode log
    info,
    warning,
    error
};

using Sink = std::function<void(Severity, const std::string&)>;

// Replaces the sink; an empty one restores standard error. Safe from any thread but from within a sink:
// it returns once no call of the replaced sink runs any more.
void setSink(Sink sink);

void write(Severity severity, const std::string& text);

inline void debug(const std::string& text) { write(Severity::debug, text); }
inline void info(const std::string& text) { write(Severity::info, text); }
inline void warning(const std::string& text) { write(Severity::warning, text); }
inline void error(const std::string& text) { write(Severity::error, text); }

} // namespace vexa::log
