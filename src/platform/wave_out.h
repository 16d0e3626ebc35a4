// The wave-out device: plays one block of PCM, queued once, to its end in the background.
//
// Four operations as the program uses them (open the default output for a format, prepare a
// block, queue it, close) and the position for the prompt. One backend per file in wave_out/,
// listed in this folder's CMakeLists.txt and tried in that order; null (silence that keeps time)
// last. WAVE_AUDIO names one; an SDL_AUDIODRIVER that is set picks sdl.
//
// Nothing here writes to the console: what the output has to tell comes to the program's
// listener as notes, and the program words them.
#pragma once

#include <cstdint>
#include <string>

#include "common/device_state.h"
#include "common/pcm_format.h"
#include "platform/answer_time.h"

enum class WaveOutNote {
  // While opening, in order:
  kRuntimeFolderNotAFolder,  // detail: the XDG_RUNTIME_DIR left out of the environment
  kRuntimeFolderNotOurs,     // detail: the same, another user's folder
  kNotBuilt,       // detail: the backend that `variable` chooses; list: the backends this build has
  kBackendFailed,  // backend could not open; detail: the system's reason; list: drivers it left out
                   // because they may ask the silent server
  kServerSilent,   // backend's sound server took the connection and stayed silent for kAnswerSeconds
  kNoDriverLeft,   // backend had nothing left to try but ways to the silent server
  kOpened,         // the open is over: backend plays
  kNoSound,        // the open is over: none could
  // Later, from a backend's own thread: the sound has stopped for good.
  kStopped,        // detail: the system's reason
  kOutputRemoved,  // the sound server removed its output
};

struct WaveOutItem {
  WaveOutNote note;
  const char* backend = "";  // as WAVE_AUDIO names it
  std::string detail = {};
  std::string list = {};
  const char* variable = "";
};

// Where the notes go; set once, before WaveOutReach. Called on any thread.
void WaveOutListen(void (*listener)(const WaveOutItem& item));

// Begins, in the background, opening the default output for format, where that takes long (a
// sound server's answer), so that the WaveOutOpen that follows finds it ready. Nothing plays
// before the block is written. Call it before any thread starts: it first settles what the sound
// libraries will read of the environment. Optional: WaveOutOpen works without it.
void WaveOutReach(const WaveOutFormat* format);

// Opens the system's default output for format, with no completion notification, and stores
// its handle in device; null if none could. Either way the listener hears how it went, ending
// with kOpened or kNoSound. Where a sound server took the connection and never answered, the
// backends after it do not ask it again.
bool WaveOutOpen(WaveOutDevice* device, const WaveOutFormat* format);

// Makes the block that header describes ready for output on device.
void WaveOutPrepare(WaveOutDevice device, const WaveOutHeader* header);

// Queues the prepared block and returns at once; it plays to its end with no further calls.
// The block must stay untouched until the device is closed.
void WaveOutWrite(WaveOutDevice device);

// Stops playback and closes the device: once it returns, nothing reads the block any more.
void WaveOutClose(WaveOutDevice device);

// How far the queued block has played. A null device has nothing to play: finished.
struct WaveOutProgress {
  std::uint32_t played_bytes;
  bool finished;  // the whole block has gone to the device
};
WaveOutProgress WaveOutPosition(WaveOutDevice device);

// True for the one encoding every backend plays: signed 16-bit little-endian PCM.
inline bool IsPcm16(const WaveOutFormat& format) {
  return format.encoding == SND_FORMAT_PCM && format.sample_bits == 16 &&
         format.frame_bytes == 2 * format.channels;
}
