// The output file on Linux.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "common/ending_signals.h"
#include "common/shown_name.h"
#include "common/standard_streams.h"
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
struct EndingSignalsHeld {
  sigset_t old;
  EndingSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndingSignals) sigaddset(&set, signal);
    ::sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &old, nullptr); }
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

// The access ACL (POSIX.1e) as Linux stores it: a 4-byte version, then 8-byte entries of a
// 16-bit tag, 16-bit permissions and a 32-bit id, little-endian on every machine this builds for.
constexpr const char* kAcl = "system.posix_acl_access";
constexpr std::size_t kAclHeader = 4, kAclEntry = 8;
constexpr std::uint16_t kGroupObject = 0x04, kOther = 0x20;

std::uint16_t AclField(const std::string& acl, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(acl[at]) | static_cast<unsigned char>(acl[at + 1]) << 8);
}

// No ACLs on this file system, or none on the file.
bool NoAcl() { return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP; }

bool Why(std::string& why, const std::string& what) {
  why = what + std::strerror(errno);
  return false;
}

// The old file's owner, group, mode and access ACL (its attribute's bytes) for the new one.
// Where the owner cannot be kept, no set-user-ID bit; where the group cannot, no set-group-ID
// bit and the group, also the ACL's owning group, gets no more than anyone. The ACL is cleared
// before the chmod (a directory's default ACL gave the new file one) and set after it, since a
// chmod rewrites its mask. A file system without chmod keeps its own fixed modes: no failure.
bool KeepOwnerModeAndAcl(int fd, const std::string& old_path, const struct stat& old, std::string& why) {
  std::string acl(256, '\0');
  ssize_t size;
  while ((size = ::lgetxattr(old_path.c_str(), kAcl, acl.data(), acl.size())) < 0 && errno == ERANGE)
    acl.resize(2 * acl.size());
  if (size < 0 && !NoAcl()) return Why(why, "cannot read its access ACL: ");
  acl.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
  mode_t mode = old.st_mode & 07777;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    mode &= ~S_ISUID;
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      mode &= ~(S_ISGID | (070 & ~((mode & 07) << 3)));
      std::uint16_t other = 0;
      for (std::size_t at = kAclHeader; at + kAclEntry <= acl.size(); at += kAclEntry)
        if (AclField(acl, at) == kOther) other = AclField(acl, at + 2);
      for (std::size_t at = kAclHeader; at + kAclEntry <= acl.size(); at += kAclEntry)
        if (AclField(acl, at) == kGroupObject) acl[at + 2] = static_cast<char>(AclField(acl, at + 2) & other);
    }
  }
  if (::fremovexattr(fd, kAcl) != 0 && !NoAcl()) return Why(why, "cannot clear the new file's ACL: ");
  if (::fchmod(fd, mode) != 0 && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOTSUP && errno != EPERM)
    return Why(why, "");
  if (!acl.empty() && ::fsetxattr(fd, kAcl, acl.data(), acl.size(), 0) != 0)
    return Why(why, "cannot keep its access ACL: ");
  return true;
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
    if (fd_ < 0) {
      temp_.clear();
      return system_failed();
    }
    std::strncpy(hidden_name, temp_.c_str(), sizeof hidden_name - 1);  // open took it: shorter than PATH_MAX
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
