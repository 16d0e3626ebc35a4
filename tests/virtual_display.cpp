/*
 * Starts a private Xvfb and reads back the display number the server itself reports, then reaches
 * that display two ways: xdotool in a shell to list windows and press keys, and Xlib directly to
 * read a window's pixels. Each shell command exports DISPLAY itself, so name_ is the only state
 * the methods share; it stays empty if no number arrived.
 */
#include "virtual_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <map>
#include <vector>

using namespace std::chrono_literals;

bool VirtualDisplay::Available() { return Installed("Xvfb") && Installed("xdotool"); }

namespace {

std::vector<std::string> ServerCommand(VirtualDisplay::Kind kind) {
  // "-displayfd 1" makes the server write its display number to standard output, which the
  // constructor waits for.
  std::vector<std::string> command = {"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"};
  // -noreset unless asked: a client connecting during a reset (the program under test, just after
  // an xdotool query) is turned away.
  if (kind != VirtualDisplay::Kind::Resetting) command.push_back("-noreset");
  if (kind == VirtualDisplay::Kind::NoFonts) command.insert(command.end(), {"-fp", "built-ins"});
  return command;
}

}  // namespace

// The wait gives up after 20 s; if nothing has been written by then, name_ stays empty.
VirtualDisplay::VirtualDisplay(Kind kind) : server_({ServerCommand(kind), {}, {}, Input::DevNull}) {
  // With -displayfd the server writes its display number once it accepts clients.
  WaitFor([&] { return server_.Stdout().find('\n') != std::string::npos; }, 20s);
  const std::string number = server_.Stdout();
  // For example, output "99\n" gives name_ ":99".
  if (!number.empty()) name_.append(":").append(number, 0, number.find('\n'));
}

std::string VirtualDisplay::WindowList() const {
  // xdotool's own --name search misses titles set only as UTF8_STRING, so each name is asked.
  return Shell("export DISPLAY=" + name_ +
               "; for w in $(xdotool search --classname '.*' 2>/dev/null); do echo \"$w $(xdotool getwindowname $w)\"; done");
}

std::string VirtualDisplay::FindWindow(const std::string& title) const {
  const std::string list = WindowList();
  const std::string suffix = " " + title + "\n";
  // Each line of the list reads "id title\n", and a line matches when it ends in a space, the
  // title and a newline. With title "Wave", the line "4194305 Wave\n" yields "4194305". The size
  // check means the id before the space cannot be empty.
  for (std::size_t start = 0, end; (end = list.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = list.substr(start, end + 1 - start);
    if (line.size() > suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
      return line.substr(0, line.size() - suffix.size());
  }
  return "";
}

void VirtualDisplay::PressReturn(const std::string& window) const {
  Shell("export DISPLAY=" + name_ + "; xdotool windowfocus --sync " + window + " && xdotool key Return");
}

// Opens a connection of its own for each call and closes it before returning.
long VirtualDisplay::InkPixels(const std::string& window) const {
  Display* display = XOpenDisplay(name_.c_str());
  if (!display) return -1;
  long ink = -1;
  const Window id = std::stoul(window);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, id, &attributes)) {
    if (XImage* image = XGetImage(display, id, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap)) {
      std::map<unsigned long, long> counts;
      for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) ++counts[XGetPixel(image, x, y)];
      long background = 0;
      for (const auto& [pixel, count] : counts) background = std::max(background, count);
      // The background is the most common pixel value. In a 100x50 window with 4800 pixels of that
      // value, the result is 200.
      ink = static_cast<long>(attributes.width) * attributes.height - background;
      XDestroyImage(image);
    }
  }
  XCloseDisplay(display);
  return ink;
}
