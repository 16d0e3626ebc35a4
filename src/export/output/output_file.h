// Where wave-export puts the sound file, and every rule for it, kept here alone:
// - "-" is standard output, refused when the program was started without one;
// - a FIFO, a socket or a character device is a stream, written directly; standard output by
//   another name (such as /dev/stdout) is standard output;
// - a terminal is refused, as "-" or by a name: the sound is no text;
// - a block device (a disk) is refused, by its own name or through a link: it is neither written
//   nor replaced;
// - anything else is a regular file, or a name that does not exist yet, reached through its
//   symbolic links. It is replaced only once the new file is complete, by a hidden file beside
//   it renamed over it (removed again if SIGINT, SIGTERM or SIGHUP ends the program first); an
//   existing file the caller may not write to is refused, as cp refuses it. A replaced file
//   keeps its mode and access ACL (or the export fails), and its owner and group where the
//   caller may set them; a new one is created like any other file (mode 0666 less the umask, or
//   the directory's default ACL).
#pragma once

#include <span>
#include <string>

class OutputFile {
 public:
  enum class Kind { StandardOutput, Stream, File };

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // without Commit, a new file leaves nothing behind

  // Classifies target and opens it by the rules above. False, with the whole message in error.
  bool Open(const std::string& target, std::string& error);
  Kind kind() const { return kind_; }
  // A stream takes the finished sound file in one piece; a file is written in place.
  int fd() const { return fd_; }
  // The file written: a stream closed, a new file put in place. False, with the whole message.
  bool Commit(std::string& error);
  // error = "cannot write NAME: why", the one form of a failure to write the output; false.
  bool Failed(std::string& error, const std::string& why) const;

 private:
  void Discard();

  std::string name_;  // as messages show it
  std::string path_;  // the file a new one replaces: the target, its links followed
  std::string temp_;  // the new file's hidden name beside it
  Kind kind_ = Kind::File;
  int fd_ = -1;
};

// Writes all of bytes to fd; on failure false, with the system's reason in why.
bool WriteAll(int fd, std::span<const unsigned char> bytes, std::string& why);

// A new file (mode 0666, O_CREAT | O_EXCL | O_WRONLY | flags) hidden beside path, named in temp.
int CreateHiddenFile(const std::string& path, int flags, std::string& temp);
