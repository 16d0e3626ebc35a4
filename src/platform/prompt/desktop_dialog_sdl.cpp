// The desktop dialog through SDL's message box: drawn on X11 by a child that SDL forks, on
// Wayland by its helper process zenity. SDL, Xlib and libwayland are loaded here, in the dialog's
// own process, and nowhere else.
#include <X11/Xlib.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>

#include "platform/desktop_dialog.h"
#include "platform/environment.h"
#include "platform/loaded_library.h"
#include "platform/sdl_library.h"

struct wl_display;
extern "C" {
wl_display* wl_display_connect(const char* name);
int wl_display_roundtrip(wl_display* display);
}

namespace {

#define WAVE_X11_FUNCTIONS(X) X(XOpenDisplay) X(XListFonts) X(XFreeFontNames)
WAVE_LOADED_LIBRARY(X11Library, LoadX11, "libX11.so.6", WAVE_X11_FUNCTIONS)
#define WAVE_WAYLAND_FUNCTIONS(X) X(wl_display_connect) X(wl_display_roundtrip)
WAVE_LOADED_LIBRARY(WaylandLibrary, LoadWayland, "libwayland-client.so.0", WAVE_WAYLAND_FUNCTIONS)

// The core fonts SDL's X11 box asks for; an X server without them (no xfonts-base) draws no box.
constexpr const char* kBoxFonts = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*";

// Open from the question to the box: an X server that resets when its last client leaves would
// otherwise be resetting just as SDL's child connects.
Display* display = nullptr;

bool OnPath(const std::string& program) {
  const std::string path = Environment("PATH") ? Environment("PATH") : "";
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

bool DrawsOnWayland() { return Environment("WAYLAND_DISPLAY") && OnPath("zenity"); }

DialogFault OpenDesktop(std::string& detail) {
  AskForUtf8();
  if (!LoadSdl(detail)) return DialogFault::Failed;
  // SDL tries X11 first, then zenity: each session gets the one that serves it alone.
  if (DrawsOnWayland()) {
    detail = Environment("WAYLAND_DISPLAY");
    // Asked once here, where a silent compositor keeps only this process waiting; zenity
    // connects again for itself.
    const WaylandLibrary* wayland = LoadWayland(detail);
    wl_display* compositor = wayland ? wayland->wl_display_connect(nullptr) : nullptr;
    if (!compositor || wayland->wl_display_roundtrip(compositor) < 0) return DialogFault::NoDisplay;
    ::unsetenv("DISPLAY");
    return DialogFault::NoFault;
  }
  if (Environment("WAYLAND_DISPLAY") && !Environment("DISPLAY")) return DialogFault::NoZenity;
  ::unsetenv("WAYLAND_DISPLAY");
  const X11Library* x11 = LoadX11(detail);
  if (!x11) return DialogFault::Failed;
  detail = Environment("DISPLAY");
  display = x11->XOpenDisplay(nullptr);
  if (!display) return DialogFault::NoDisplay;
  int fonts = 0;
  if (char** names = x11->XListFonts(display, kBoxFonts, 1, &fonts)) x11->XFreeFontNames(names);
  return fonts > 0 ? DialogFault::NoFault : DialogFault::NoFonts;
}

DialogFault ShowDesktopDialog(const char* text, const char* caption, std::string& detail) {
  const SdlLibrary* sdl = LoadSdl(detail);
  if (sdl && sdl->SDL_ShowSimpleMessageBox(0, caption, text, nullptr) == 0) return DialogFault::NoFault;
  if (sdl) detail = sdl->SDL_GetError();
  return DialogFault::Failed;
}
