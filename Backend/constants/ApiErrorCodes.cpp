// QN.ApiErrorCode: the code text of every API error the page knows, by its name in the error table,
// so that the page can tell error replies apart.
#include "Backend/constants/ConstantsSections.h"

#include "Backend/ApiCallHandler.h"
#include "Backend/ApiErrorTable.h"

namespace Quennix
{
void writeApiErrorCodes(ConstantsDocument& document)
{
    document.set({"QN"}, boost::json::object());
    document.set({"QN", "ApiErrorCode"}, boost::json::object());
    for (const auto& row : apiErrorTable())
    {
        if (row.pageName)
            document.set({"QN", "ApiErrorCode", row.pageName},
                         boost::json::string(ApiCallHandler::Error::errorCodeText(row.status, row.subCode)));
    }
}

} // namespace Quennix
