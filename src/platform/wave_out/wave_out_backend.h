// Inside the platform layer only: one way of playing the block. wave_out.cpp holds the rules of
// which backends a run tries; the device handle the program holds remembers which one opened.
// A backend is its file and one line in this folder's CMakeLists.txt, which lists them in order.
#pragma once

#include <string>

#include "platform/wave_out.h"

// One run's tries at opening the output, backend after backend: what the ones before have found
// out, and how this one failed.
struct WaveOutAttempt {
  // A sound server took the connection and never answered. Set by the backend that waited for it;
  // the backends after it leave out every way of reaching a sound server, which would wait for
  // the same one again.
  bool server_silent = false;
  WaveOutNote trouble = WaveOutNote::kBackendFailed;  // kBackendFailed, kServerSilent or kNoDriverLeft
  std::string why;      // the system's reason, for kBackendFailed
  std::string skipped;  // what this backend left out for a silent server, as a list of names
};

struct WaveOutBackend {
  const char* name;  // as WAVE_AUDIO names it
  // Begins opening the default output for format in the background, for open to finish; true if
  // it did. Null for a backend whose opening is quick anyway.
  bool (*reach)(const WaveOutFormat& format);
  // Opens the default output for format; null, with attempt telling why, if this backend cannot.
  void* (*open)(const WaveOutFormat& format, WaveOutAttempt& attempt);
  void (*prepare)(void* state, const WaveOutHeader& header);
  void (*write)(void* state);
  // Stops playback and frees the state: nothing reads the block once it returns.
  void (*close)(void* state);
  WaveOutProgress (*position)(void* state);
};

// The backends this build has, in their order; each defined in its own file.
#define WAVE_OUT_BACKEND(id) extern const WaveOutBackend wave_out_backend_##id;
#include "wave_out_list.h"
#undef WAVE_OUT_BACKEND

// Tells the program's listener, from any thread.
void WaveOutTell(const WaveOutItem& item);
