// The player's desktop dialog, on a virtual display of the test's own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "player_fixture.h"
#include "socket_server.h"
#include "process.h"
#include "virtual_display.h"

using namespace std::chrono_literals;

namespace {

using namespace player_test;

// Where no dialog can show, the line says what is missing; with nothing on standard input to
// answer by, the run ends there rather than play a tune nobody could stop.
TEST_F(Player, ADialogThatCannotShowSaysWhyAndWantsAnAnswerHere) {
  const fs::path no_zenity = capture_ + ".empty";
  fs::create_directories(no_zenity);
  using Env = std::vector<std::pair<std::string, std::string>>;
  std::vector<std::pair<Env, std::string>> sessions = {
      {{{"DISPLAY", ":987"}}, "cannot open display ':987'"},  // no X server there
      {{{"WAYLAND_DISPLAY", "wayland-987"}, {"PATH", no_zenity.string()}}, "zenity, which draws it on Wayland, is missing"}};
  std::unique_ptr<VirtualDisplay> fontless;
  if (VirtualDisplay::Available()) {
    fontless = std::make_unique<VirtualDisplay>(VirtualDisplay::Kind::NoFonts);
    sessions.push_back({{{"DISPLAY", fontless->name()}}, "the X server lacks the core fonts it is drawn with, Debian's xfonts-base"});
  }
  for (const auto& [env, why] : sessions) {
    for (const Input input : {Input::DevNull, Input::Pipe}) {
      ProcessOptions options{{kWave}, env, {"DISPLAY", "WAYLAND_DISPLAY"}, input};
      options.set_env.emplace_back("WAVE_AUDIO", "null");  // silence, and no line of its own
      Process wave(options);
      if (input == Input::Pipe) wave.Type("\n");
      ASSERT_TRUE(wave.Wait(120s)) << why;
      const bool nobody = input == Input::DevNull;
      EXPECT_EQ(wave.exit_code(), nobody ? 1 : 0) << why;
      EXPECT_EQ(wave.Stdout(), kLines);
      EXPECT_EQ(wave.Stderr(), "wave: cannot show the dialog (" + why +
                                   (nobody ? "), and standard input gives no answer: not playing\n"
                                           : "); answering here instead\n"));
    }
  }
  fs::remove_all(no_zenity);
}

// The dialog's mode is the player's alone: started by hand, whatever its environment or
// descriptor 3 holds, it is refused, and a stale marker of older versions changes nothing.
TEST_F(Player, TheDialogModeIsRefusedByHand) {
  const fs::path request = capture_ + ".request";
  std::ofstream(request) << "Wave" << '\0' << "by hand" << '\0';
  const std::string refusal = "wave: --dialog-process is the player's own, for its dialog\n";
  const struct {
    std::string arguments;
    int status;
  } runs[] = {{"--dialog-process", 2}, {"--dialog-process 3<\"$1\"", 2}, {"--dialog-process --help 3<\"$1\"", 2},
              {"--help 3<\"$1\"", 0}};
  for (const auto& run : runs) {
    // Not exec'd: the shell stays the parent, whose process id the marker names.
    Process wave({{"/bin/sh", "-c", "WAVE_DIALOG_PROCESS=$$ \"$0\" " + run.arguments + "; exit $?", kWave, request},
                  {{"DISPLAY", ":987"}},
                  {},
                  Input::DevNull});
    ASSERT_TRUE(wave.Wait(10s)) << run.arguments;
    EXPECT_EQ(wave.exit_code(), run.status) << run.arguments;
    EXPECT_EQ(wave.Stderr(), run.status ? refusal : "") << run.arguments;
    EXPECT_EQ(wave.Stdout().rfind("usage: wave", 0) == 0, run.status == 0) << run.arguments << ": " << wave.Stdout();
  }
  fs::remove(request);
}

TEST_F(Player, EndingSignalsEndTheDialogsHelperProcess) {
  const fs::path bin = capture_ + ".bin";
  fs::create_directories(bin);
  std::ofstream(bin / "zenity") << "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 300\n";
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  // A Wayland session: zenity, the stand-in, draws the dialog.
  SocketServer compositor(capture_ + ".wayland", SocketServer::Reply::WaylandRoundTrip);
  ASSERT_TRUE(compositor.listening());
  auto options = Options(Input::Pipe, true);
  options.set_env.insert(options.set_env.end(), {{"WAYLAND_DISPLAY", capture_ + ".wayland"},
                                                 {"PATH", bin.string() + ":" + std::getenv("PATH")}});
  Process wave(options);
  ASSERT_TRUE(WaitFor([&] { return !ReadFile(bin / "zenity.pid").empty() || wave.Wait(0s); }, 120s))
      << "the dialog's helper never started";
  const pid_t helper = std::stoi(ReadFile(bin / "zenity.pid"));
  wave.Signal(SIGTERM);
  EXPECT_TRUE(wave.Wait(1s)) << "still running a second after SIGTERM";
  ASSERT_TRUE(wave.Wait(10s));
  EXPECT_EQ(wave.exit_code(), 0);
  const auto gone = [&] {  // or ended and not yet collected by its new parent
    const std::string stat = ReadFile("/proc/" + std::to_string(helper) + "/stat");
    return stat.empty() || stat.find(") Z ") != std::string::npos;
  };
  EXPECT_TRUE(WaitFor(gone, 2s)) << "the helper outlived the player";
  ::kill(helper, SIGKILL);
  fs::remove_all(bin);
}

// With standard input closed, the descriptor must not go to the sound server's connection, whose
// wake-up bytes the prompt would read as a typed line.
TEST_F(Player, DesktopDialogTitledWaveEndsOnReturn) {
  if (!VirtualDisplay::Available()) GTEST_SKIP() << VirtualDisplay::kMissing;
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  auto options = Options(Input::Pipe, true);
  options.set_env.emplace_back("DISPLAY", display.name());
  Process wave(options);

  std::string window;
  ASSERT_TRUE(WaitFor([&] { return !(window = display.FindWindow("Wave")).empty() || wave.Wait(0s); }, 120s))
      << "no window titled Wave on " << display.name() << "; windows: " << display.WindowList()
      << "; wave said: " << wave.Stderr();
  ASSERT_FALSE(window.empty()) << "wave ended with " << wave.exit_code() << " before showing a window: " << wave.Stderr();
  display.PressReturn(window);
  EXPECT_TRUE(wave.Wait(2s)) << "still running 2 s after Return";
  ASSERT_TRUE(wave.Wait(10s));
  EXPECT_EQ(wave.exit_code(), 0);
  EXPECT_EQ(wave.Stdout(), kLines);
  EXPECT_EQ(display.FindWindow("Wave"), "");
}

}  // namespace

namespace {

// Ends a run on a virtual display once its dialog shows; returns how much the dialog drew.
class DesktopDialog : public Player {
 protected:
  void SetUp() override {
    if (!VirtualDisplay::Available()) GTEST_SKIP() << VirtualDisplay::kMissing;
    display_ = std::make_unique<VirtualDisplay>();
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
  }

  void TearDown() override {
    Player::TearDown();
    fs::remove_all(bin_);
  }

  // The player on the virtual display, with a zenity on its PATH that only notes that it was
  // started, and an entry in its environment that everything it starts inherits (tag_). The
  // marker older versions took for the dialog's process is there too, and changes nothing.
  ProcessOptions DialogOptions(const std::vector<std::pair<std::string, std::string>>& env = {}) {
    fs::create_directories(bin_);
    std::ofstream(bin_ / "zenity") << "#!/bin/sh\necho started >> \"$0.log\"\nexec sleep 300\n";
    fs::permissions(bin_ / "zenity", fs::perms::owner_all);
    auto options = Options(Input::Pipe, true);
    options.set_env.insert(options.set_env.end(), {{"DISPLAY", display_->name()},
                                                   {"PATH", bin_.string() + ":" + std::getenv("PATH")},
                                                   {"WAVE_DIALOG_PROCESS", "1"},
                                                   {tag_.substr(0, tag_.find('=')), tag_.substr(tag_.find('=') + 1)}});
    options.set_env.insert(options.set_env.end(), env.begin(), env.end());
    options.unset_env.insert(options.unset_env.end(), {"LANG", "LC_ALL", "LC_CTYPE"});
    return options;
  }

  // The player with its dialog up; window_ names the dialog.
  std::unique_ptr<Process> Start(const std::vector<std::pair<std::string, std::string>>& env = {}) {
    auto wave = std::make_unique<Process>(DialogOptions(env));
    const bool shown = WaitFor([&] { return !(window_ = display_->FindWindow("Wave")).empty() || wave->Wait(0s); }, 120s);
    EXPECT_TRUE(shown && !window_.empty()) << "no dialog; wave said: " << wave->Stderr();
    return wave;
  }

  // After the player has ended: no dialog on the display, none started in its place, and no
  // process of the run left, within `within`.
  void ExpectNothingLeft(const std::string& after, std::chrono::milliseconds within = 2s) {
    EXPECT_TRUE(WaitFor([&] { return display_->FindWindow("Wave").empty(); }, within)) << "the dialog stayed, " << after;
    EXPECT_TRUE(WaitFor([&] { return ProcessesWithEnvironment(tag_).empty(); }, within))
        << "a process of the run outlived it, " << after;
    EXPECT_EQ(ReadFile(bin_ / "zenity.log"), "") << "zenity was started, " << after;
  }

  std::unique_ptr<VirtualDisplay> display_;
  std::string window_;
  const fs::path bin_ = capture_ + ".bin";
  const std::string tag_ = "WAVE_TEST_RUN=" + capture_;
};

TEST_F(DesktopDialog, ShowsTheSentenceWhateverTheLocale) {
  long ink_utf8 = 0;
  for (const std::string locale : {"C.UTF-8", "C", ""}) {
    auto wave = Start(locale.empty() ? std::vector<std::pair<std::string, std::string>>{}
                                     : std::vector<std::pair<std::string, std::string>>{{"LC_ALL", locale}});
    if (window_.empty()) return;
    std::this_thread::sleep_for(500ms);  // drawn
    const long ink = display_->InkPixels(window_);
    if (locale == "C.UTF-8") {
      ink_utf8 = ink;
    } else {
      EXPECT_GT(ink, ink_utf8 * 9 / 10) << "locale '" << locale << "' drew " << ink << " pixels, UTF-8 " << ink_utf8;
    }
    display_->PressReturn(window_);
    ASSERT_TRUE(wave->Wait(10s));
  }
  EXPECT_GT(ink_utf8, 0);
}

// Gone with the signal, and nothing in its place: no zenity started once SDL's own box is gone.
TEST_F(DesktopDialog, EndingSignalsTakeTheDialogAway) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    auto wave = Start();
    if (window_.empty()) return;
    const auto start = std::chrono::steady_clock::now();
    wave->Signal(signal);
    ASSERT_TRUE(wave->Wait(10s));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("signal %d ended the run in %lld ms\n", signal, static_cast<long long>(took.count()));
    // The sanitizers' leak check at exit takes its own second.
    EXPECT_LE(took, kSanitized ? 4s : 2s) << "signal " << signal;
    EXPECT_EQ(wave->exit_code(), 0);
    EXPECT_EQ(wave->Stdout(), kLines);
    ExpectNothingLeft("signal " + std::to_string(signal));
  }
}

// However the player ends, also where nothing of it can act (SIGKILL), and also before its
// dialog is up: no dialog outlives it, and none appears after it.
TEST_F(DesktopDialog, EndingSignalsAtAnyMomentLeaveNoDialogBehind) {
  for (const int signal : {SIGKILL, SIGUSR1}) {
    auto wave = Start();
    if (window_.empty()) return;
    wave->Signal(signal);
    ASSERT_TRUE(wave->Wait(10s));
    EXPECT_EQ(wave->exit_code(), 128 + signal);
    ExpectNothingLeft("signal " + std::to_string(signal));
  }
  for (const int ms : {50, 100, 150, 200, 300}) {
    Process wave(DialogOptions());
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    wave.Signal(SIGTERM);
    ASSERT_TRUE(wave.Wait(10s));
    // Ended as OK ends it, or, if it came before the player took the signal, by the signal.
    EXPECT_TRUE(wave.exit_code() == 0 || wave.exit_code() == 128 + SIGTERM) << wave.exit_code();
    // A dialog coming late would be up within a second.
    std::this_thread::sleep_for(1s);
    ExpectNothingLeft("SIGTERM after " + std::to_string(ms) + " ms", 0ms);
  }
}

// Nothing of the toolkit in the player's own process, beside its sound threads: the dialog is a
// process of its own, the player's child, and only that process's family speaks to the display.
// (wchan names what a thread waits in, where the kernel tells: to root, or with kallsyms open.)
TEST_F(DesktopDialog, IsDrawnByAProcessOfItsOwn) {
  if (!Installed("ss")) GTEST_SKIP() << "needs ss to see who speaks to the display (Debian: iproute2)";
  auto wave = Start();
  if (window_.empty()) return;
  // The display server's ends of its connections, and the clients' ends they pair with.
  const std::string socket = "/tmp/.X11-unix/X" + display_->name().substr(1);
  std::set<std::string> clients;
  std::istringstream table(Shell("ss -xn"));
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string type, state, receive, send, local, inode, peer, peer_inode;
    if (fields >> type >> state >> receive >> send >> local >> inode >> peer >> peer_inode &&
        (local == socket || local == "@" + socket) && state == "ESTAB")
      clients.insert(peer_inode);
  }
  const auto holds_a_client = [&](pid_t pid) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
      const std::string target = fs::read_symlink(fd.path(), ec).string();
      if (target.starts_with("socket:[") && clients.count(target.substr(8, target.size() - 9))) return true;
    }
    return false;
  };
  EXPECT_FALSE(holds_a_client(wave->pid())) << "the player itself speaks to the display";
  // Nor does any thread of the player's sit inside the toolkit, waiting for SDL's drawing child
  // as its box does: a thread the player could not end before tearing down what it uses.
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(wave->pid()) + "/task", ec))
    EXPECT_NE(ReadFile(task.path() / "wchan"), "do_wait") << "thread " << task.path().filename() << " waits for a child";
  bool family = false;
  for (const pid_t pid : ProcessesWithEnvironment(tag_)) family = family || (pid != wave->pid() && holds_a_client(pid));
  EXPECT_TRUE(family) << "no process of the dialog's speaks to the display (" << clients.size() << " clients)";
  display_->PressReturn(window_);
  ASSERT_TRUE(wave->Wait(10s));
  EXPECT_EQ(wave->exit_code(), 0);
  ExpectNothingLeft("OK");
}

// The dialog's process as the player starts it, by a parent of the test's own that sends it request
// and then waits for it: the parent's process id. The parent ends with the dialog's status.
pid_t StartDialogByHand(const std::string& request, const ProcessOptions& options) {
  std::vector<std::string> env;
  for (const auto& [name, value] : options.set_env) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string wave = kWave, argument = "--dialog-process";
  char* argv[] = {wave.data(), argument.data(), nullptr};
  const pid_t parent = ::fork();
  if (parent != 0) return parent;
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets) != 0) ::_exit(99);
  const pid_t dialog = ::fork();
  if (dialog == 0) {
    ::dup2(sockets[1], 3);
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  ::send(sockets[0], request.data(), request.size(), MSG_NOSIGNAL);
  int status = 0;
  ::waitpid(dialog, &status, 0);
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 99);
}

// Its parent SIGKILLed, a dialog started by hand goes, window and all.
TEST_F(DesktopDialog, ADialogStartedByHandDiesWithItsParent) {
  const pid_t parent = StartDialogByHand(std::string("Wave\0by hand", 12), DialogOptions());
  EXPECT_TRUE(WaitFor([&] { return !(window_ = display_->FindWindow("Wave")).empty(); }, 60s)) << "no dialog";
  ::kill(parent, SIGKILL);
  ::waitpid(parent, nullptr, 0);
  ExpectNothingLeft("its parent killed");
}

// A request longer than any the player sends is refused, as the mode started by hand is.
TEST_F(DesktopDialog, ADialogRefusesAnOversizedRequest) {
  const pid_t parent = StartDialogByHand("Wave" + std::string(1, '\0') + std::string(8192, 'x'), DialogOptions());
  int status = -1;
  ASSERT_TRUE(WaitFor([&] { return ::waitpid(parent, &status, WNOHANG) == parent; }, 60s)) << "still running";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  ExpectNothingLeft("an oversized request", 0ms);
}

// On a server that resets when its last client leaves (a bare X, Xvfb without -noreset), the
// display stays open from the dialog's question to its box: the box shows every time.
TEST_F(DesktopDialog, ShowsOnAServerThatResetsWhenItsLastClientLeaves) {
  for (int run = 0; run < 10; ++run) {
    display_ = std::make_unique<VirtualDisplay>(VirtualDisplay::Kind::Resetting);
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    Process wave(DialogOptions());
    // The test speaks to the server only once the box is being drawn (the player, its dialog's
    // process and SDL's drawing child are up), so that no reset of its own comes in between.
    ASSERT_TRUE(WaitFor([&] { return ProcessesWithEnvironment(tag_).size() >= 3 || wave.Wait(0s); }, 120s));
    ASSERT_TRUE(WaitFor([&] { return !(window_ = display_->FindWindow("Wave")).empty() || wave.Wait(0s); }, 60s));
    ASSERT_FALSE(window_.empty()) << "run " << run << ": no dialog; wave said: " << wave.Stderr();
    display_->PressReturn(window_);
    ASSERT_TRUE(wave.Wait(10s)) << "run " << run;
    EXPECT_EQ(wave.exit_code(), 0);
    EXPECT_EQ(wave.Stderr().find("wave:"), std::string::npos) << "run " << run << ": " << wave.Stderr();
  }
}

}  // namespace
