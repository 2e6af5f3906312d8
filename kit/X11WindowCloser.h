#pragma once

#include <sys/types.h>

namespace kit {

// Asks a program to close its windows as the window's close button does: a WM_DELETE_WINDOW client
// message to each viewable top-level X window whose _NET_WM_PID is the program's process (the
// root's children and their children, so it works with and without a window manager). Uses a
// connection of its own to $DISPLAY, opened and closed per call.
class X11WindowCloser {
public:
    // The number of windows asked to close; 0 when the display shows none of the process, or
    // there is no X display at all.
    static int closeWindowsOf(pid_t pid);
};

}  // namespace kit
