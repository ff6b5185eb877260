#include "Backend/FatalError.h"

#include "Backend/Utils.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace Quennix
{

void exitWithError(const std::string& text)
{
    showErrorMessage(text);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace Quennix
