// The output file on Linux and other POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "common/ending_signals.h"
#include "common/shown_name.h"
#include "common/standard_streams.h"
#include "export/output/access_acl.h"
#include "export/output/output_file.h"

namespace {

constexpr const char* kTerminal = "not writing sound to a terminal; redirect standard output to a file or pipe";

// The hidden file's name for the signal handler, which cannot look at a std::string.
volatile sig_atomic_t hidden_armed = 0;
char hidden_name[PATH_MAX];

void RemoveHiddenFileAndEnd(int signal) {
  if (hidden_armed) ::unlink(hidden_name);
  ::signal(signal, SIG_DFL);
  ::raise(signal);  // ends the program as the signal would have
}

// Holds the ending signals back while a name appears and moves: they take effect once it is
// where it belongs.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndingSignals) sigaddset(&set, signal);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// The file a path finally names, following symbolic links (also one that points nowhere yet).
// Fails on a loop of links.
bool ResolveLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;  // missing: a new file
    char link[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
    if (n < 0) return false;
    if (n == sizeof link) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string destination(link, static_cast<std::size_t>(n));
    const auto slash = path.find_last_of('/');
    // A relative destination is relative to the link's directory.
    path = destination[0] == '/' || slash == std::string::npos ? destination : path.substr(0, slash + 1) + destination;
  }
  errno = ELOOP;
  return false;
}

// Started with standard output closed, the program holds /dev/null there, which is not standard
// output by another name.
bool IsStandardOutput(const struct stat& st) {
  struct stat out {};
  if (StandardStreamWasClosed(STDOUT_FILENO) || ::fstat(STDOUT_FILENO, &out) != 0) return false;
  return out.st_dev == st.st_dev && out.st_ino == st.st_ino;
}

// What a name holds makes of it, as st tells: a stream, a file to replace, or, with why, nothing
// to write.
bool Classify(const struct stat& st, OutputFile::Kind& kind, std::string& why) {
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode)) {
    kind = IsStandardOutput(st) ? OutputFile::Kind::StandardOutput : OutputFile::Kind::Stream;
    return true;
  }
  kind = OutputFile::Kind::File;
  if (S_ISREG(st.st_mode)) return true;
  // A disk is never the place for a sound file; replacing a node, or a directory, would unlink it.
  why = S_ISBLK(st.st_mode) ? "it is a block device" : S_ISDIR(st.st_mode) ? std::strerror(EISDIR)
                                                                            : "it is not a regular file";
  return false;
}

// The old file's owner, group, mode and access ACL for the new one. Where the owner cannot be
// kept, no set-user-ID bit; where the group cannot, no set-group-ID bit and the group gets no
// more than anyone. A file system without chmod keeps its own fixed modes: that is no failure.
bool KeepOwnerModeAndAcl(int fd, const std::string& old_path, const struct stat& old, std::string& why) {
  std::string acl;
  if (!ReadAccessAcl(old_path, acl, why)) return false;
  mode_t mode = old.st_mode & 07777;
  bool same_group = true;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    mode &= ~S_ISUID;
    same_group = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    if (!same_group) mode &= ~(S_ISGID | (070 & ~((mode & 07) << 3)));
  }
  if (!DropAccessAcl(fd, why)) return false;
  if (::fchmod(fd, mode) != 0 && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOTSUP && errno != EPERM) {
    why = std::strerror(errno);
    return false;
  }
  return WriteAccessAcl(fd, acl, same_group, why);
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (fd_ >= 0 && kind_ != Kind::StandardOutput) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  hidden_armed = 0;
  temp_.clear();
}

bool OutputFile::Open(const std::string& target, std::string& error) {
  const auto system_failed = [&] { return Failed(error, std::strerror(errno)); };
  name_ = target == "-" ? "standard output" : Shown(target);
  struct stat st {};
  std::string why;
  if (target == "-") {
    if (StandardStreamWasClosed(STDOUT_FILENO)) {
      error = "standard output is closed";
      return false;
    }
    kind_ = Kind::StandardOutput;
  } else if (::stat(target.c_str(), &st) == 0 && !Classify(st, kind_, why)) {
    return Failed(error, why);
  }
  if (kind_ == Kind::StandardOutput) fd_ = STDOUT_FILENO;
  if (kind_ == Kind::Stream) {
    fd_ = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    // What was opened, in case the name was changed in between.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return system_failed();
    if (!Classify(st, kind_, why) || kind_ == Kind::File) return Failed(error, "it changed while being opened");
    kind_ = Kind::Stream;  // standard output opened again is written as any stream
  }
  if (kind_ != Kind::File) {
    if (!::isatty(fd_)) return true;
    error = kTerminal;
    return false;
  }
  path_ = target;
  if (!ResolveLinks(path_)) return system_failed();
  const bool exists = ::lstat(path_.c_str(), &st) == 0;
  if (exists && (!Classify(st, kind_, why) || kind_ != Kind::File))
    return Failed(error, why.empty() ? "it changed while being opened" : why);
  // Like cp: a file the caller may not write to is not replaced either.
  if (exists && ::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) return system_failed();
  {
    EndingSignalsHeld held;  // no hidden file without its name recorded for cleanup
    HandleEndingSignals(RemoveHiddenFileAndEnd);
    fd_ = CreateHiddenFile(path_, O_CLOEXEC, temp_);
    if (fd_ < 0 || temp_.size() >= sizeof hidden_name) {
      temp_.clear();
      return system_failed();
    }
    std::strcpy(hidden_name, temp_.c_str());
    hidden_armed = 1;
  }
  return !exists || KeepOwnerModeAndAcl(fd_, path_, st, why) || Failed(error, why);
}

bool OutputFile::Commit(std::string& error) {
  if (kind_ == Kind::StandardOutput) return true;
  EndingSignalsHeld held;  // from here the file is either in place or gone
  const int fd = fd_;
  fd_ = -1;
  std::string why;
  if (::close(fd) != 0) why = std::strerror(errno);  // a deferred write error shows here
  if (why.empty() && kind_ == Kind::File) {
    // Whatever has come to the target's name meanwhile must be as replaceable as the old file was.
    struct stat now {};
    Kind kind = Kind::File;
    if (::lstat(path_.c_str(), &now) == 0 && Classify(now, kind, why) && kind != Kind::File)
      why = "it is not a regular file";
    if (why.empty() && ::rename(temp_.c_str(), path_.c_str()) != 0) why = std::strerror(errno);
    if (why.empty()) temp_.clear();
  }
  Discard();
  return why.empty() || Failed(error, why);
}
