// The render of short note sequences, for libFuzzer: what the text form accepts of at most
// kMostBytes bytes must render to a mix that stays finite and below full scale (the echoes and
// filters raise a voice of at most 1 to under 10, the gain of 0.03 keeps that far from 1). Every
// input renders all 180 s, so it runs slowly; the reader has a fast target of its own.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "common/console.h"
#include "common/sound.h"
#include "synth/note_text.h"
#include "synth/song.h"

constexpr std::size_t kMostBytes = 64;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* quiet = [] {
    std::FILE* null = std::fopen("/dev/null", "w");
    SetConsole(null);
    return null;
  }();
  (void)quiet;
  NoteSequence notes;
  std::string error;
  if (size > kMostBytes || !ReadNoteText(std::string_view(reinterpret_cast<const char*>(data), size), notes, error)) return 0;
  ClearSoundBuffers();
  RenderNotes(notes);
  for (int n = 0; n < SND_TOTAL_SAMPLES; n += 7)
    Check(std::isfinite(MasterBuffer[n]) && std::fabs(MasterBuffer[n]) < 1.0f, "the mix is not finite or reaches full scale");
  return 0;
}
