// The wave-out operations over the backends this build has. The chooser decides which backends a
// run may try, in order; the first that opens a device plays the block.
#include "platform/wave_out.h"

#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/environment.h"
#include "platform/wave_out/wave_out_backend.h"

struct WaveOutStream {
  const WaveOutBackend* backend;
  void* state;
};

namespace {

// In the order of the list; null, which plays nothing, last.
const WaveOutBackend* const kBackends[] = {
#define WAVE_OUT_BACKEND(id) &wave_out_backend_##id,
#include "wave_out_list.h"
#undef WAVE_OUT_BACKEND
};
const WaveOutBackend* const kNull = kBackends[std::size(kBackends) - 1];

void (*listener)(const WaveOutItem&) = nullptr;

// The backends this run may try. WAVE_AUDIO names one, for diagnosis; an SDL_AUDIODRIVER the user
// set is a choice of SDL's output. Otherwise every backend but null, which only a build without
// any other uses. Empty, and told, if the choice names nothing this build has.
std::vector<const WaveOutBackend*> Candidates(bool tell) {
  const char* variable = Environment("WAVE_AUDIO") ? "WAVE_AUDIO" : "SDL_AUDIODRIVER";
  const char* wanted = Environment("WAVE_AUDIO") ? Environment("WAVE_AUDIO") : Environment("SDL_AUDIODRIVER") ? "sdl" : nullptr;
  std::vector<const WaveOutBackend*> list;
  std::string names;
  for (const WaveOutBackend* backend : kBackends) {
    names += (names.empty() ? "" : ", ") + std::string(backend->name);
    if (wanted ? std::string_view(wanted) == backend->name : backend != kNull) list.push_back(backend);
  }
  if (list.empty() && !wanted) list.push_back(kNull);
  if (list.empty() && tell) WaveOutTell({.note = WaveOutNote::kNotBuilt, .detail = wanted, .list = names, .variable = variable});
  return list;
}

// A runtime folder (XDG_RUNTIME_DIR) that is not this user's own is refused by libpulse in every
// client that looks there (ours, SDL's, ALSA's pulse plugin), each with lines of its own on
// standard error, and so is a HOME of another user's, where libpulse looks next. Taken out of the
// environment before anything looks, the folder is looked for where this user's session keeps
// it, and libpulse's own lines go to the system log: one note says it all. Once, before any
// thread starts; told with the open.
WaveOutItem runtime_note{.note = WaveOutNote::kOpened};

#ifndef _WIN32
bool Ours(const char* folder) {
  struct stat st {};
  return folder && ::stat(folder, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         ::access(folder, W_OK | X_OK) == 0;
}
#endif

void SettleFolders() {
#ifndef _WIN32
  static bool settled = false;
  if (settled) return;
  settled = true;
  const char* folder = Environment("XDG_RUNTIME_DIR");
  struct stat st {};
  if (!folder || ::stat(folder, &st) != 0) return;  // a folder that is not there is passed by quietly
  if (S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) return;
  runtime_note = {.note = S_ISDIR(st.st_mode) ? WaveOutNote::kRuntimeFolderNotOurs : WaveOutNote::kRuntimeFolderNotAFolder,
                  .detail = folder};
  ::unsetenv("XDG_RUNTIME_DIR");
  if (Ours(Environment("HOME"))) return;
  const std::string own = "/run/user/" + std::to_string(::getuid());
  if (Ours(own.c_str()))
    ::setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
  else
    ::setenv("PULSE_LOG_SYSLOG", "1", 1);
#endif
}

}  // namespace

void WaveOutTell(const WaveOutItem& item) {
  if (listener) listener(item);
}

void WaveOutListen(void (*to)(const WaveOutItem&)) { listener = to; }

void WaveOutReach(const WaveOutFormat* format) {
  SettleFolders();
  for (const WaveOutBackend* backend : Candidates(false))
    if (backend->reach && backend->reach(*format)) return;
}

bool WaveOutOpen(WaveOutDevice* device, const WaveOutFormat* format) {
  SettleFolders();
  *device = nullptr;
  if (runtime_note.note != WaveOutNote::kOpened) WaveOutTell(runtime_note);
  WaveOutAttempt attempt;
  for (const WaveOutBackend* backend : Candidates(true)) {
    attempt.why.clear();
    attempt.skipped.clear();
    attempt.trouble = WaveOutNote::kBackendFailed;
    if (void* state = backend->open(*format, attempt)) {
      *device = new WaveOutStream{backend, state};
      WaveOutTell({.note = WaveOutNote::kOpened, .backend = backend->name});
      return true;
    }
    WaveOutTell({.note = attempt.trouble, .backend = backend->name, .detail = attempt.why, .list = attempt.skipped});
  }
  WaveOutTell({.note = WaveOutNote::kNoSound});
  return false;
}

void WaveOutPrepare(WaveOutDevice device, const WaveOutHeader* header) {
  if (device) device->backend->prepare(device->state, *header);
}

void WaveOutWrite(WaveOutDevice device) {
  if (device) device->backend->write(device->state);
}

void WaveOutClose(WaveOutDevice device) {
  if (!device) return;
  device->backend->close(device->state);
  delete device;
}

WaveOutProgress WaveOutPosition(WaveOutDevice device) {
  if (!device) return {0, true};
  return device->backend->position(device->state);
}
