/*
 * Looks for a display in two environment variables, treating one set to empty as absent.
 */
#include "runtime/platform/GraphicalSession.h"

#include <cstdlib>
#include <initializer_list>

namespace client
{

bool hasGraphicalSession()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

} // namespace client
