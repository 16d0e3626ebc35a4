// The desktop dialog in a process of its own (Linux): the program started again (through
// /proc/self/exe) with kDialogArgument and a socket to it on descriptor 3, so that nothing of the
// toolkit runs in the player's process. It opens the display, says whether it can show the
// dialog, and shows it once asked. It dies with the player however the player ends, SIGKILL
// included (the parent-death signal), and so does every process it starts (SDL's drawing child,
// zenity).
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/prompt.h"

class DialogProcess {
 public:
  DialogProcess() = default;
  DialogProcess(const DialogProcess&) = delete;
  DialogProcess& operator=(const DialogProcess&) = delete;
  ~DialogProcess() { End(); }

  // Starts it with the program's environment, before any thread starts. False where it cannot.
  bool Start();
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
