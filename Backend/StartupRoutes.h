// Handlers of the start-up handshake routes between the page and the backend.
#pragma once

#include "Backend/ApiCallHandler.h"

namespace Quennix
{

// "^windowLoad$": the page asks for the constants document once it has loaded;
// the reply is the document's text as one XDR string. Method, query and body
// are not looked at.
void windowLoad(const client::Request& request, ApiCallHandler::ResponseBody& body);

} // namespace Quennix
