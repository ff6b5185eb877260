/*
 * Tests whether a text can serve as a single folder name, and turns one that cannot into a logged
 * exception.
 */
#include "Backend/repository/Named.h"

#include "Backend/Console.h"

#include <stdexcept>

namespace Quennix
{

bool isFolderName(const std::string& name)
{
    // C path calls stop at a NUL, so "a\0b" would open "a".
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void requireFolderName(const std::string& what, const std::string& name)
{
    if (isFolderName(name))
        return;
    const std::string text = "Refused the " + what + " name \"" + name + "\": it does not name a folder of its own";
    consoleError(text);
    throw std::invalid_argument(text);
}

} // namespace Quennix
