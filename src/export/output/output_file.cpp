// What the systems share of the output file: the messages, the new file's hidden name, writing.
#include "export/output/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>

bool OutputFile::Failed(std::string& error, const std::string& why) const {
  error = "cannot write " + name_ + ": " + why;
  return false;
}

// A new file beside path, opened with flags, under a hidden name short and fixed in length, so
// that it fits wherever path's own name fits. Its name in temp; -1 with errno on failure.
int CreateHiddenFile(const std::string& path, int flags, std::string& temp) {
  static std::minstd_rand random(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr)));
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const auto slash = path.find_last_of("/\\");
  for (int tries = 0; tries < 100; ++tries) {
    temp = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + ".wave-export-";
    for (int i = 0; i < 6; ++i) temp += kLetters[random() % (sizeof kLetters - 1)];
    const int fd = ::open(temp.c_str(), flags | O_CREAT | O_EXCL | O_WRONLY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WriteAll(int fd, std::span<const unsigned char> bytes, std::string& why) {
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30)));
    if (n < 0 && errno != EINTR) {
      why = std::strerror(errno);
      return false;
    }
    if (n > 0) bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}
