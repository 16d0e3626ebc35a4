// The desktop dialog in a process of its own (Linux): the program started again (through
// /proc/self/exe) with kDialogArgument alone and a socket to it on descriptor 3. Nothing of the
// toolkit ever runs in the player's own process, beside its sound threads, and the dialog is gone
// the moment it is ended. It dies with the player however the player ends, SIGKILL included (the
// kernel's parent-death signal), and so does every process it starts in turn (SDL's drawing
// child, zenity). It opens the display as it starts, says whether it can show the dialog, and
// shows it once asked.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/prompt.h"

class DialogProcess {
 public:
  DialogProcess() = default;
  DialogProcess(const DialogProcess&) = delete;
  DialogProcess& operator=(const DialogProcess&) = delete;
  ~DialogProcess() { End(); }

  // Starts it with environment ("NAME=value" entries), before any thread does. False where it
  // cannot be started.
  bool Start(const std::vector<std::string>& environment);
  // Readable once it has something to say, or has ended.
  int fd() const { return socket_; }
  // What it says, once fd is readable: first whether the display answers, then, after Ask,
  // whether the dialog was shown until dismissed (NoFault). Where it ended instead, it is collected
  // and Failed says how it ended.
  DialogAnswer Hear();
  // Asks it to show text with caption.
  bool Ask(const char* text, const char* caption);
  // Ends it, and with it what it drew, and collects it: at once.
  void End();

 private:
  pid_t pid_ = -1;
  int socket_ = -1;
  int status_ = 0;  // as waitpid gave it, once ended
};
