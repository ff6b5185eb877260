// Small helpers of the shell: data URLs for generated pages and the names of network error codes.
#pragma once

#include <string>

namespace client
{

// "data:" + mimeType + ";base64," + the data in Base64, percent-encoded where a URL needs it.
std::string MakeDataUri(const std::string& data, const std::string& mimeType);

// The name of a network error code, "UNKNOWN" for a code without one.
std::string NetErrorName(int errorCode);

// The code of a network error name such as "ERR_CONNECTION_REFUSED"; -2 (ERR_FAILED) for an unknown name.
int NetErrorCode(const std::string& name);

} // namespace client
