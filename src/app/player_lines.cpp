/*
 * Turns what the platform reports about the sound output and the dialog into the player's lines on
 * standard error, each beginning "wave: ". The steps of an open (a runtime folder not used, a
 * driver not built, a backend failing) are not said at once but collected in found. The open's
 * outcome then says them in one line and clears them: kOpened only when something was collected,
 * kNoSound always. A stop is said at once, and DialogWhy words each dialog fault for the prompt's
 * line.
 */
#include "app/player_lines.h"

#include <cstdio>
#include <string>

#include "common/shown_name.h"

namespace {

// What the open has found so far, said in one line with its outcome.
std::string found;

// Phrases are joined by "; " in the order they arrive, so "a: x" then "b: y" give "a: x; b: y".
void Add(const std::string& phrase) { found += (found.empty() ? "" : "; ") + phrase; }

void Say(const std::string& line) { std::fprintf(stderr, "wave: %s\n", line.c_str()); }

// Both a silent sound server and a silent display end their wording with this phrase.
const std::string kSilentFor = " did not answer in " + std::to_string(kAnswerSeconds) + " s";

std::string Reason(const WaveOutItem& item) {
  // Only these two notes have wording of their own; any other failure is said by the backend's
  // detail as given.
  if (item.note == WaveOutNote::kServerSilent) return "the sound server" + kSilentFor;
  if (item.note == WaveOutNote::kNoDriverLeft) return "no driver left";
  return item.detail;
}

}  // namespace

void SaySound(const WaveOutItem& item) {
  using enum WaveOutNote;
  switch (item.note) {
    case kRuntimeFolderNotAFolder:
    case kRuntimeFolderNotOurs:
      Add("not using XDG_RUNTIME_DIR " + Shown(item.detail) + ": " +
          (item.note == kRuntimeFolderNotOurs ? "it belongs to another user" : "it is not a folder"));
      break;
    case kNotBuilt:
      Add((std::string(item.variable) == "WAVE_AUDIO" ? "WAVE_AUDIO=" : "SDL_AUDIODRIVER chooses ") +
          Shown(item.detail) + ", which this build does not have (it has " + item.list + ")");
      break;
    case kBackendFailed:
    case kServerSilent:
    case kNoDriverLeft:
      Add(item.backend + (item.list.empty() ? "" : " (skipped " + item.list + ", which may ask the same server)") +
          ": " + Reason(item));
      break;
    case kOpened:
      // An open that succeeds after failed tries says what was tried; one that succeeds at the
      // first try says nothing.
      if (!found.empty()) Say(found);
      found.clear();
      break;
    case kNoSound:  // the run goes on without sound; only standard error hears of it
      Say("no sound: cannot open the audio device: " + found);
      found.clear();
      break;
    case kStopped:
      Say("the sound stopped: " + item.detail);
      break;
    case kOutputRemoved:
      Say("the sound stopped: the sound server removed its output");
      break;
  }
}

std::string DialogWhy(const DialogAnswer& answer) {
  switch (answer.fault) {
    case DialogFault::NotBuilt: return "this build has no desktop dialog";
    case DialogFault::NoDisplay: return "cannot open display " + Shown(answer.detail);
    case DialogFault::DisplaySilent: return "the display " + Shown(answer.detail) + kSilentFor;
    case DialogFault::WaylandSilent: return "the Wayland display " + Shown(answer.detail) + kSilentFor;
    case DialogFault::NoFonts: return "the X server lacks the core fonts it is drawn with, Debian's xfonts-base";
    case DialogFault::NoZenity: return "zenity, which draws it on Wayland, is missing";
    // Faults without wording here fall back to the platform's detail as it stands.
    default: return answer.detail;
  }
}
