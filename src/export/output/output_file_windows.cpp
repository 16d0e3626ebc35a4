// The output file on Windows: standard output, or a file replaced once the new one is complete.
// Windows has no symbolic links, FIFOs, devices or signals to care for here.
#include <fcntl.h>
#include <io.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/shown_name.h"
#include "export/output/output_file.h"

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (fd_ >= 0 && kind_ == Kind::File) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool OutputFile::Open(const std::string& target, std::string& error) {
  if (target == "-") {
    name_ = "standard output";
    _setmode(STDOUT_FILENO, _O_BINARY);  // no CR before every LF byte of the sound
    kind_ = Kind::StandardOutput;
    fd_ = STDOUT_FILENO;
    return true;
  }
  name_ = Shown(target);
  path_ = target;
  fd_ = CreateHiddenFile(path_, O_BINARY, temp_);
  if (fd_ >= 0) return true;
  temp_.clear();
  return Failed(error, std::strerror(errno));
}

bool OutputFile::Commit(std::string& error) {
  if (kind_ == Kind::StandardOutput) return true;
  const int fd = fd_;
  fd_ = -1;
  std::string why;
  std::error_code ec;
  if (::close(fd) != 0)
    why = std::strerror(errno);  // a deferred write error shows here
  else if (std::filesystem::rename(temp_, path_, ec), ec)  // replaces an existing target, on Windows too
    why = ec.message();
  else
    temp_.clear();
  Discard();
  return why.empty() || Failed(error, why);
}
