#include "synth/note_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "common/shown_name.h"
#include "common/sound.h"
#include "common/standard_streams.h"

#ifdef _WIN32
#include <io.h>
#endif

namespace {

// The bytes form holds at most every unit and NOTE_END; one more shows there is too much.
constexpr std::size_t kMaxBytes = SND_UNIT_NUM + 1;

bool IsText(const std::string& path) {
  const auto same = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
  return path == "-" || (path.size() >= 4 && std::equal(path.end() - 4, path.end(), ".txt", same));
}

// Up to limit + 1 bytes of fd into content; false, with errno, on a read error.
bool ReadUpTo(int fd, std::size_t limit, std::string& content) {
  content.assign(limit + 1, '\0');
  std::size_t have = 0;
  while (have < content.size()) {
    const auto n = ::read(fd, content.data() + have, static_cast<unsigned>(content.size() - have));
    if (n < 0 && errno != EINTR) return false;
    if (n == 0) break;
    if (n > 0) have += static_cast<std::size_t>(n);
  }
  content.resize(have);
  return true;
}

}  // namespace

bool LoadNoteFile(const std::string& path, NoteSequence& notes, std::string& error) {
  const bool standard_input = path == "-";
  const std::string name = standard_input ? "standard input" : Shown(path);
  const auto fail = [&](const std::string& what) {
    error = name + ": " + what;
    return false;
  };
  if (standard_input && StandardStreamWasClosed(STDIN_FILENO)) return fail("is closed");
#ifdef _WIN32
  if (standard_input) ::_setmode(STDIN_FILENO, _O_BINARY);  // a Ctrl-Z byte is a byte, not the end
  const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_BINARY);
#else
  const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  std::string content;
  // A terminal by what the descriptor is, whatever its name: /dev/stdin or /dev/tty as "-".
  const bool terminal = ::isatty(fd) != 0;
  const bool folder = !terminal && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  const bool read = !terminal && !folder && ReadUpTo(fd, IsText(path) ? kMaxNoteTextBytes : kMaxBytes, content);
  const int saved = folder ? EISDIR : errno;
  if (!standard_input) ::close(fd);
  if (terminal) return fail("is a terminal; give the notes in a file or a pipe");
  if (!read) return fail(std::strerror(saved));
  if (IsText(path)) {
    if (content.size() > kMaxNoteTextBytes) return fail("more than 1 MiB: not a note sequence");
    return ReadNoteText(content, notes, error) || fail(error);
  }
  const std::span bytes(reinterpret_cast<const unsigned char*>(content.data()), content.size());
  return ReadNoteBytes(bytes, notes, error) || fail(error);
}
