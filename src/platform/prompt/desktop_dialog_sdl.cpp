// The desktop dialog through SDL's message box: drawn on X11 by a child that SDL forks, on
// Wayland by its helper process zenity.
#include <SDL.h>
#include <X11/Xlib.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/desktop_dialog.h"

namespace {

// The core fonts SDL's X11 box asks for; an X server without them (no xfonts-base) draws no box.
constexpr const char* kBoxFonts = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*";

Display* display = nullptr;  // open from the question to the box

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

bool OnPath(const std::string& program) {
  const std::string path = Set("PATH") ? std::getenv("PATH") : "";
  for (std::size_t start = 0, end; start <= path.size(); start = end + 1) {
    end = std::min(path.find(':', start), path.size());
    const std::string folder = end > start ? path.substr(start, end - start) : ".";
    if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Xlib draws the text in the locale's character set, which SDL takes from the environment when
// it shows the box; in the C locale that has no glyphs for the sentence and the box stays empty.
// So the environment is told UTF-8 where it says otherwise.
void AskForUtf8() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) ::setenv("LC_ALL", "C.UTF-8", 1);
}

}  // namespace

bool DesktopDialogBuilt() { return true; }

DialogFault OpenDesktop(std::string& detail) {
  AskForUtf8();
  // SDL tries X11 first, then zenity: each session gets the one that serves it alone.
  if (Set("WAYLAND_DISPLAY")) {
    if (OnPath("zenity")) {
      ::unsetenv("DISPLAY");
      return DialogFault::NoFault;
    }
    if (!Set("DISPLAY")) return DialogFault::NoZenity;
    ::unsetenv("WAYLAND_DISPLAY");
  }
  detail = std::getenv("DISPLAY");
  display = XOpenDisplay(nullptr);
  if (!display) return DialogFault::NoDisplay;
  int fonts = 0;
  if (char** names = XListFonts(display, kBoxFonts, 1, &fonts)) XFreeFontNames(names);
  return fonts > 0 ? DialogFault::NoFault : DialogFault::NoFonts;
}

DialogFault ShowDesktopDialog(const char* text, const char* caption, std::string& detail) {
  if (SDL_ShowSimpleMessageBox(0, caption, text, nullptr) == 0) return DialogFault::NoFault;
  detail = SDL_GetError();
  return DialogFault::Failed;
}
