/*
 * Builds the format table by expanding each entry of sound_formats.inc, whose encoding is
 * libsndfile's major and subtype flags or 0 without libsndfile, then finds a format by file
 * extension and lists the written ones for messages.
 */
#include <algorithm>
#include <cctype>
#include <vector>

#include "export/sound_file.h"

#ifdef WAVE_SNDFILE
#include <sndfile.h>
#define WAVE_ENCODING(major, subtype) (SF_FORMAT_##major | SF_FORMAT_##subtype)
#else
#define WAVE_ENCODING(major, subtype) 0
#endif

namespace {

constexpr SoundFormat kTable[] = {
#define WAVE_SOUND_FORMAT(ext, description, major, subtype, written) \
  {ext, description, WAVE_ENCODING(major, subtype), written},
#include "export/sound_formats.inc"
#undef WAVE_SOUND_FORMAT
};

}  // namespace

const std::span<const SoundFormat> kSoundFormats(kTable);

const SoundFormat* SoundFormatFor(std::string_view path) {
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of("/\\");
  // The extension follows the last dot only when no slash or backslash comes after it:
  // "out.d/song" has none, so null.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return nullptr;
  std::string ext(path.substr(dot + 1));
  // Lowered so "SONG.WAV" matches the table's "wav".
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto found = std::find_if(kTable, std::end(kTable), [&](const SoundFormat& f) { return ext == f.extension; });
  return found == std::end(kTable) ? nullptr : found;
}

std::string WrittenExtensions() {
  std::vector<std::string> names;
  for (const SoundFormat& f : kTable)
    if (f.written) names.push_back(std::string(".") + f.extension);
  std::string list = names.front();
  // Three names give ".wav", then ", .flac", then " or .aiff".
  for (std::size_t i = 1; i < names.size(); ++i) list += (i + 1 == names.size() ? " or " : ", ") + names[i];
  return list;
}
