// The MIME type of a served file, chosen by its extension.
#pragma once

#include <string>

namespace client
{

// "application/octet-stream" for an unknown extension and for none; the extension's case is ignored.
std::string mimeTypeForPath(const std::string& path);

} // namespace client
