// Whether the program runs inside a graphical session, where windows and dialogs can be shown.
#pragma once

namespace client
{

// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool hasGraphicalSession();

} // namespace client
