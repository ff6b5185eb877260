// What pages report through the protocol, in the runtime's own terms: console lines with their severity,
// source and line, and the features a page asked of a new window. Pure functions of the event's parameters.
#pragma once

#include "runtime/Client.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <string>
#include <utility>

namespace client::protocol
{

struct ConsoleLine
{
    LogSeverity level = LogSeverity::Info;
    std::string message;
    std::string source;
    int line = 0; // 1-based; 0 when unknown
};

// One console argument (a remote object) as the console shows it: strings bare, other values as JSON,
// objects by their description.
std::string remoteObjectText(const boost::json::object& object);
// The severity of a console call type or log entry level ("warning", "error", "debug", ...).
LogSeverity severityOf(const std::string& level);
// The source and 1-based line of a stack trace's first frame.
std::pair<std::string, int> firstFrame(const boost::json::object& stackTrace);
// An exception's text and, when there is one, its description, joined by a blank.
std::string exceptionText(const boost::json::object& exceptionDetails);

// The console line of Runtime.consoleAPICalled, Runtime.exceptionThrown and Log.entryAdded.
ConsoleLine consoleCall(const boost::json::object& params);
ConsoleLine thrownException(const boost::json::object& params);
ConsoleLine logEntry(const boost::json::object& params);

// window.open's features as the browser reports them ("width=425", "menubar", ...).
PopupFeatures windowFeatures(const boost::json::array& features);

} // namespace client::protocol
