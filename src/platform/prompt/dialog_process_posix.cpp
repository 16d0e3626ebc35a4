#include "platform/prompt/dialog_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/desktop_dialog.h"

namespace {

constexpr int kSocket = 3;                // the dialog's end of the socket, in its process
constexpr std::size_t kMessageMax = 4096;  // each way: a request, or a fault and its detail

// Between the dialog's process and each child it forks (SDL's drawing child, zenity): the child
// dies with it, and one forked just as it was ending does not outlive it either.
pid_t dialog_pid = -1;
void DieWithTheDialog() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != dialog_pid) ::_exit(1);
}

// One message (the socket keeps each whole); false where it did not go.
bool Send(int fd, const std::string& message) {
  ssize_t n;
  do n = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(message.size());
}

// One message of at most kMessageMax bytes, read once; false at the end, or where it was longer.
bool Receive(int fd, std::string& message) {
  message.assign(kMessageMax, '\0');
  ssize_t n;
  do n = ::recv(fd, message.data(), message.size(), MSG_TRUNC);
  while (n < 0 && errno == EINTR);
  if (n <= 0 || static_cast<std::size_t>(n) > kMessageMax) return false;
  message.resize(static_cast<std::size_t>(n));
  return true;
}

bool Tell(DialogFault fault, const std::string& detail) {
  return Send(kSocket, static_cast<char>('0' + static_cast<int>(fault)) + detail);
}

// In the child between fork and exec: only calls that are safe after a fork.
[[noreturn]] void BecomeTheDialog(pid_t player, int socket, int null, char* const argv[]) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != player) ::_exit(127);  // the player has gone already
  // The player's standard output carries its console lines alone; standard error stays shared.
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  if (socket == kSocket)
    ::fcntl(kSocket, F_SETFD, 0);
  else
    ::dup2(socket, kSocket);
  ::close_range(kSocket + 1, ~0U, 0);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &default_action, nullptr);  // the player ignores it; zenity should not
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv("/proc/self/exe", argv);
  ::_exit(127);
}

}  // namespace

bool DialogProcess::Start() {
  End();
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) return false;
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  // Everything the child needs, made before the fork.
  const pid_t player = ::getpid();
  char name[] = "wave";
  std::string argument = kDialogArgument;
  char* argv[] = {name, argument.data(), nullptr};
  pid_ = null >= 0 ? ::fork() : -1;
  if (pid_ == 0) BecomeTheDialog(player, sockets[1], null, argv);
  ::close(sockets[1]);
  if (null >= 0) ::close(null);
  if (pid_ < 0) {
    ::close(sockets[0]);
    return false;
  }
  socket_ = sockets[0];
  return true;
}

bool DialogProcess::Ask(const char* text, const char* caption) {
  return Send(socket_, std::string(caption) + '\0' + text);
}

DialogAnswer DialogProcess::Hear() {
  std::string message;
  if (Receive(socket_, message) && !message.empty() && message[0] >= '0' &&
      message[0] <= '0' + static_cast<int>(DialogFault::Failed))
    return {static_cast<DialogFault>(message[0] - '0'), message.substr(1)};
  End();
  if (WIFEXITED(status_) && WEXITSTATUS(status_) == 127) return {DialogFault::Failed, "its process could not be started"};
  if (WIFSIGNALED(status_)) return {DialogFault::Failed, "its process ended by signal " + std::to_string(WTERMSIG(status_))};
  return {DialogFault::Failed, "its process ended with status " + std::to_string(WEXITSTATUS(status_))};
}

void DialogProcess::End() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);  // what it drew goes with it: its children die with it
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
}

void RunDialogProcess() {
  // Set first, then checked: a parent gone since can no longer be missed.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ucred peer{};
  socklen_t peer_size = sizeof peer;
  int type = 0;
  socklen_t type_size = sizeof type;
  if (::getsockopt(kSocket, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 ||
      ::getsockopt(kSocket, SOL_SOCKET, SO_TYPE, &type, &type_size) != 0 || type != SOCK_SEQPACKET ||
      peer.pid != ::getppid())
    return;  // not the player's dialog
  ::fcntl(kSocket, F_SETFD, FD_CLOEXEC);  // not for what it starts
  ::prctl(PR_SET_NAME, "wave");           // started as /proc/self/exe, it would be called "exe"
  dialog_pid = ::getpid();
  ::pthread_atfork(nullptr, nullptr, DieWithTheDialog);
  std::string detail, request;
  DialogFault fault = OpenDesktop(detail);
  if (!Tell(fault, detail) || fault != DialogFault::NoFault) ::_exit(0);
  if (!Receive(kSocket, request)) return;
  const auto split = request.find('\0');
  if (split == std::string::npos) return;
  detail.clear();
  fault = ShowDesktopDialog(request.c_str() + split + 1, request.substr(0, split).c_str(), detail);
  Tell(fault, detail);
  // Answered, and done: nothing of the toolkit is torn down, the player ends this process anyway.
  ::_exit(0);
}
