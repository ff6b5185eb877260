/*
 * Builds data URLs: Base64 first turns arbitrary bytes into text, which is then URL-encoded.
 */
#include "shell/ShellUtil.h"

#include "Backend/RequestParams.h"
#include "runtime/Base64.h"

namespace client
{

std::string MakeDataUri(const std::string& data, const std::string& mimeType)
{
    return "data:" + mimeType + ";base64," + Quennix::urlEncode(Base64Encode(data));
}

} // namespace client
