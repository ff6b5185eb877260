// Small helpers of the shell: data URLs for generated pages.
#pragma once

#include <string>

namespace client
{

// "data:" + mimeType + ";base64," + the data in Base64, percent-encoded where a URL needs it.
std::string MakeDataUri(const std::string& data, const std::string& mimeType);

} // namespace client
