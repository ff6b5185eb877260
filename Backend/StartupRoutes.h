// Handlers of the start-up handshake routes between the page and the backend.
#pragma once

#include "Backend/ApiCallHandler.h"

#include <string>

namespace Quennix
{

// "^documentReady$": logs the browser runtime's version and its Chromium version to the page's console.
void documentReady(const client::Request& request, ApiCallHandler::ResponseBody& body);

// "^windowLoad$": the page asks for the constants document once it has loaded;
// the reply is the document's text as one XDR string. Method, query and body
// are not looked at.
void windowLoad(const client::Request& request, ApiCallHandler::ResponseBody& body);

// "^licenses$": the file "res/licenses/licenses.json" beside the program, whole, as one XDR string.
void licenses(const client::Request& request, ApiCallHandler::ResponseBody& body);

// "^frontendContinue$": the page has done its shut-down work; releases the closing window.
void frontendContinue(const client::Request& request, ApiCallHandler::ResponseBody& body);

// The versions documentReady reports, set by the shell once the browser has started: the runtime's own
// text and the Chromium version ("156.0.8078.149").
void setRuntimeVersions(const std::string& runtimeVersion, const std::string& chromiumVersion);

} // namespace Quennix
