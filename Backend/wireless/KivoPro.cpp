#include "Backend/wireless/KivoPro.h"

#include <stdexcept>

namespace Quennix
{

ApiCallHandler::Handler KivoPro::delegate(const std::string& path, const std::string&)
{
    throw std::out_of_range(noRouteText(path));
}

} // namespace Quennix
