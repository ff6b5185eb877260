#include "Backend/StartupRoutes.h"

#include "Backend/constants/FrontendConstants.h"

namespace Quennix
{

void windowLoad(const client::Request&, ApiCallHandler::ResponseBody& body)
{
    body.writeString(buildFrontendConstants());
}

} // namespace Quennix
