// The modal prompt the player waits in while its sound plays.
#pragma once

#include <string>

// What the prompt may show of the playback, and whether it is over.
struct PromptProgress {
  bool device_open;  // there is a position to show
  double played_seconds;
  double total_seconds;
  bool finished;  // the whole block has played (or there is nothing to play)
};
using PromptProgressFn = PromptProgress (*)();

// Why a desktop dialog was not shown; detail: a display's name, or the toolkit's words.
enum class DialogFault { NoFault, NoSession, NotBuilt, NoDisplay, DisplaySilent, WaylandSilent, NoFonts, NoZenity, Failed };
struct DialogAnswer {
  DialogFault fault;
  std::string detail;
};

// Settles, before any thread starts, what the prompt takes from the process: the terminal's
// character set (from the locale), and in a graphical session the dialog's process, which opens
// the display at once and says within kAnswerSeconds (answer_time.h) whether it answers. From now on
// SIGINT, SIGTERM and SIGHUP end the prompt rather than the program: the prompt returns promptly
// (at once if the signal came before it), its dialog gone, and the program ends as after OK.
// Signals that are ignored stay ignored.
void PreparePrompt();

// Shows text (UTF-8) with caption and one OK button and blocks until it is dismissed: on Windows
// a message box, elsewhere a desktop dialog where the session has a display. Fault NoFault once the
// prompt is over (dismissed, or ended by a signal); otherwise why there is no dialog (NoSession:
// no display to show it on).
DialogAnswer ShowDialog(const char* text, const char* caption);

// Where no dialog is shown: with a terminal on standard input, the text and "[OK]" on the
// controlling terminal with the playback position, ended by Enter or end of input; otherwise a
// line on standard input ends it, and at end of input it waits until the playback has finished.
// A terminal whose character set cannot show text gets ascii_text instead.
void AnswerHere(const char* text, const char* ascii_text, PromptProgressFn progress);
// Whether standard input is no terminal and gives nothing: closed, /dev/null, a pipe or file at
// its end.
bool NothingToAnswerWith();

// The dialog's own process: main runs it, first thing, for the argument kDialogArgument alone.
// It returns only where the process was not started by the player as its dialog (and ends the
// process itself otherwise).
constexpr const char* kDialogArgument = "--dialog-process";
void RunDialogProcess();
