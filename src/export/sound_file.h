// Encoding the PCM block as a sound file, mono, SND_SAMPLE_RATE: the formats wave-export knows,
// and the writers. The block comes as its bytes, signed 16-bit little-endian samples.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct SoundFormat {
  const char* extension;    // lower case, without the dot
  const char* description;  // its name first, then how it keeps the sound
  int encoding;             // libsndfile's SF_FORMAT_* of the file; 0 in a build without libsndfile
  bool written;             // by this build
};

// Every format, from the table in CMakeLists.txt; the first is standard output's.
extern const std::span<const SoundFormat> kSoundFormats;

// The format a file name asks for by its extension (case-insensitive), written or not; null for
// none.
const SoundFormat* SoundFormatFor(std::string_view path);

// The extensions this build writes, as a message lists them: ".wav, .flac or .aiff".
std::string WrittenExtensions();

// Writes the block as a complete sound file to fd: where in_place (a new file), straight from the
// block, with no copy of the whole; otherwise (a stream, which cannot seek) encoded first and
// written in one piece. On failure returns false and says why.
bool WriteSoundFile(int fd, bool in_place, const SoundFormat& format, std::span<const unsigned char> pcm,
                    std::string& why);
