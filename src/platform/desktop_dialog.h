// A modal dialog on the desktop (X11 or Wayland): the part of the POSIX prompt that needs a
// toolkit. It runs in the dialog's own process (prompt/dialog_process.h), never in the player's. One
// file per backend, in prompt/: desktop_dialog_sdl.cpp, desktop_dialog_none.cpp.
#pragma once

#include <string>

#include "platform/prompt.h"

// Whether this build has a desktop dialog at all.
bool DesktopDialogBuilt();

// Whether the dialog is drawn on the Wayland display (by zenity), else on the X11 one.
bool DrawsOnWayland();

// Opens the session's display, and keeps it open until the process ends (an X server that resets
// when its last client leaves stays up for the box). NoFault where the dialog can be shown; it may
// change the process's locale and environment for the toolkit: its process does nothing else.
DialogFault OpenDesktop(std::string& detail);

// Shows text (UTF-8) with caption and one OK button and blocks until it is dismissed (NoFault).
DialogFault ShowDesktopDialog(const char* text, const char* caption, std::string& detail);
