// Sound file encoding with libsndfile: to a file, or, for a stream, which cannot seek (a pipe),
// into memory first, since a header is only complete once the samples are written.
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/pcm_format.h"
#include "export/output/output_file.h"
#include "export/sound_file.h"

namespace {

// A file in memory, for libsndfile, which seeks back to complete a header.
struct MemoryFile {
  std::vector<unsigned char>& bytes;
  sf_count_t pos = 0;
  static MemoryFile& Of(void* user) { return *static_cast<MemoryFile*>(user); }
  sf_count_t size() const { return static_cast<sf_count_t>(bytes.size()); }
};

SF_VIRTUAL_IO kMemoryIo{
    [](void* user) { return MemoryFile::Of(user).size(); },
    [](sf_count_t offset, int whence, void* user) -> sf_count_t {
      MemoryFile& f = MemoryFile::Of(user);
      const sf_count_t at = offset + (whence == SEEK_CUR ? f.pos : whence == SEEK_END ? f.size() : 0);
      return at < 0 ? -1 : (f.pos = at);
    },
    [](void* dst, sf_count_t count, void* user) {
      MemoryFile& f = MemoryFile::Of(user);
      const sf_count_t n = std::clamp<sf_count_t>(f.size() - f.pos, 0, count);
      if (n > 0) std::memcpy(dst, f.bytes.data() + f.pos, static_cast<std::size_t>(n));
      f.pos += n;
      return n;
    },
    [](const void* src, sf_count_t count, void* user) {
      MemoryFile& f = MemoryFile::Of(user);
      if (f.pos + count > f.size()) f.bytes.resize(static_cast<std::size_t>(f.pos + count));
      std::memcpy(f.bytes.data() + f.pos, src, static_cast<std::size_t>(count));
      f.pos += count;
      return count;
    },
    [](void* user) { return MemoryFile::Of(user).pos; },
};

// Writes the block's samples through sf. 16-bit WAV stores them as the block holds them, signed
// 16-bit little-endian, so its bytes go in as they are, in one piece. The other formats are
// encoded from shorts, copied out of the block a piece at a time: the block's storage holds floats.
bool WriteSamples(SNDFILE* sf, const SoundFormat& format, std::span<const unsigned char> pcm) {
  if (format.encoding == (SF_FORMAT_WAV | SF_FORMAT_PCM_16))
    return sf_write_raw(sf, pcm.data(), static_cast<sf_count_t>(pcm.size())) == static_cast<sf_count_t>(pcm.size());
  std::int16_t piece[16384];
  while (!pcm.empty()) {
    const std::size_t bytes = std::min(pcm.size(), sizeof piece);
    std::memcpy(piece, pcm.data(), bytes);
    const auto count = static_cast<sf_count_t>(bytes / sizeof piece[0]);
    if (sf_write_short(sf, piece, count) != count) return false;
    pcm = pcm.subspan(bytes);
  }
  return true;
}

// Writes the block through sf and closes it.
bool WriteAndClose(SNDFILE* sf, const SoundFormat& format, std::span<const unsigned char> pcm, std::string& error) {
  if (!sf) {
    error = sf_strerror(nullptr);
    return false;
  }
  const bool written = WriteSamples(sf, format, pcm);
  if (!written) error = sf_strerror(sf);
  if (sf_close(sf) != 0 && written) {
    error = "cannot finish the file";
    return false;
  }
  return written;
}

}  // namespace

bool WriteSoundFile(int fd, bool in_place, const SoundFormat& format, std::span<const unsigned char> pcm,
                    std::string& why) {
  SF_INFO info{0, SND_SAMPLE_RATE, SND_PCM_CHANNELS, format.encoding, 0, 0};
  if (in_place) return WriteAndClose(sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE), format, pcm, why);
  std::vector<unsigned char> bytes;
  bytes.reserve(pcm.size() + 4096);  // room for headers: no regrowth of a large buffer
  MemoryFile file{bytes};
  return WriteAndClose(sf_open_virtual(&kMemoryIo, SFM_WRITE, &info, &file), format, pcm, why) && WriteAll(fd, bytes, why);
}
