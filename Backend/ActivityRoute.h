// The activity route "^activity$": the page's poll of everything that happened since it last asked.
#pragma once

#include "Backend/ApiCallHandler.h"

namespace Quennix
{

// GET only: the repository's activity reply, once the repository is initialised.
void activity(const client::Request& request, ApiCallHandler::ResponseBody& body);

} // namespace Quennix
