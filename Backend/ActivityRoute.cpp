/*
 * Answers the page's poll by checking the method first, then the repository, and finally letting
 * the activity store write the reply.
 */
#include "Backend/ActivityRoute.h"

#include "Backend/RequestParams.h"
#include "Backend/repository/DeviceRepo.h"

namespace Quennix
{

void activity(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    requireHttpMethod(request, HttpMethod::Get);
    DeviceRepo& repository = DeviceRepo::instance();
    repository.checkInitialized();
    repository.activityStore().writeXdr(body);
}

} // namespace Quennix
