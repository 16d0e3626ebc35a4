// A build without a desktop toolkit: the prompt answers on the terminal or standard input.
#include "platform/desktop_dialog.h"

bool DesktopDialogBuilt() { return false; }
bool DrawsOnWayland() { return false; }
DialogFault OpenDesktop(std::string&) { return DialogFault::NotBuilt; }
DialogFault ShowDesktopDialog(const char*, const char*, std::string&) { return DialogFault::NotBuilt; }
