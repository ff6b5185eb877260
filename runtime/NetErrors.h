// The browser's network error codes by name, as a failed navigation reports them ("net::ERR_...").
#pragma once

#include <string>

namespace client
{

// The name of a network error code, "UNKNOWN" for a code without one.
std::string NetErrorName(int errorCode);

// The code of a network error name such as "ERR_CONNECTION_REFUSED"; -2 (ERR_FAILED) for an unknown name.
int NetErrorCode(const std::string& name);

} // namespace client
