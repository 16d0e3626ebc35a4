// The player against a real sound server of the test's own (a private PulseAudio with null
// sinks): what reaches the sink, and what the player does when the server misbehaves.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "audio/pcm.h"
#include "process.h"
#include "pulse_server.h"
#include "synth/song.h"
#include "test_support.h"

using namespace std::chrono_literals;

namespace {

const std::string& kLines = kConsoleLines;

// The song's PCM block, rendered here once.
const std::vector<std::int16_t>& SongBlock() {
  static const std::vector<std::int16_t> block = [] {
    ClearBuffers();
    CaptureConsole(RenderSong);
    ConvertToPcm16();
    return PcmSamples();
  }();
  return block;
}

// The player hands the server the block's first 2 s before it starts the stream, so a gap in
// them is not the player's: PipeWire's graph, on a loaded virtual machine, now and then misses a
// cycle and plays one quantum of silence into the sink, before the block goes on or in place of
// that much of it (seen with this program and with its predecessors alike, about one run in
// twenty beside two CPU hogs). One such quantum is let pass there; any other difference is not.
constexpr std::size_t kHandedOver = 2 * 44100;
constexpr std::size_t kLongestQuantum = 8192;

// Empty if the capture holds the first `seconds` of the block sample for sample from its first
// sound on (silence may come before it); else what is wrong. With may_miss_a_cycle, one missed
// cycle of the server's within the part handed over is let pass, and told in `missed`.
std::string CheckBlockStart(const std::string& capture, double seconds, bool may_miss_a_cycle, std::string& missed) {
  if (capture.size() < 2) return "nothing captured";
  std::vector<std::int16_t> got(capture.size() / 2);
  std::memcpy(got.data(), capture.data(), got.size() * 2);
  std::size_t start = 0;
  while (start < got.size() && got[start] == 0) ++start;
  const auto want = static_cast<std::size_t>(seconds * 44100);
  const auto& block = SongBlock();
  std::ptrdiff_t shift = 0;  // captured minus block position, once a cycle was missed
  bool passed_one = false;
  for (std::size_t n = 0; n < want; ++n) {
    const std::size_t at = start + n + shift;
    if (at >= got.size()) return "only " + std::to_string((got.size() - start) / 44100.0) + " s of sound captured";
    if (got[at] == block[n]) continue;
    std::size_t zeros = 0;
    while (at + zeros < got.size() && got[at + zeros] == 0) ++zeros;
    if (may_miss_a_cycle && !passed_one && n < kHandedOver && zeros > 0 && zeros <= kLongestQuantum &&
        at + zeros < got.size()) {
      const bool inserted = got[at + zeros] == block[n];
      const bool replaced = got[at + zeros] == block[n + zeros];
      if (inserted || replaced) {
        missed = "the server missed a cycle at sample " + std::to_string(n) + ": " + std::to_string(zeros) +
                 " samples of silence " + (inserted ? "before" : "in place of") + " the block";
        passed_one = true;
        // On from the first sample after the silence: this one again, or the one it stood for.
        if (inserted) {
          shift = static_cast<std::ptrdiff_t>(zeros);
          --n;
        } else {
          n += zeros - 1;
        }
        continue;
      }
    }
    return "sample " + std::to_string(n) + " of the block: got " + std::to_string(got[at]) + ", want " +
           std::to_string(block[n]);
  }
  return "";
}

class SoundServer : public ::testing::TestWithParam<PulseServer::Kind> {
 protected:
  // A private server of the test's kind with two null sinks, "a" the default. PipeWire needs more
  // of the machine than PulseAudio (its session manager, a bus): where it cannot start headless,
  // the test says so.
  void SetUp() override {
    if (const std::string missing = PulseServer::Missing(GetParam()); !missing.empty()) GTEST_SKIP() << missing;
    server_ = std::make_unique<PulseServer>(std::vector<std::string>{"a", "b"}, GetParam());
    if (!server_->ready() && server_->died() && GetParam() == PulseServer::Kind::PipeWire)
      GTEST_SKIP() << "PipeWire, its pulse server and WirePlumber cannot run headless here: one of them ended";
    ASSERT_TRUE(server_->ready()) << "the private server did not start";
  }

  // The player on the server, with no desktop; its input is a pipe that stands for OK.
  ProcessOptions Player() const {
    return {{WAVE_PATH}, server_->ClientEnv(), {"DISPLAY", "WAYLAND_DISPLAY", "SDL_AUDIODRIVER"}, Input::Pipe};
  }

  // OK ends the run promptly, well, with both lines.
  static void ExpectEndsOnOk(Process& wave, std::chrono::milliseconds within = 1000ms) {
    wave.Type("\n");
    EXPECT_TRUE(wave.Wait(within)) << "still running " << within.count() << " ms after OK";
    ASSERT_TRUE(wave.Wait(10s));
    EXPECT_EQ(wave.exit_code(), 0) << wave.Stderr();
    EXPECT_EQ(wave.Stdout(), kLines);
  }

  std::unique_ptr<PulseServer> server_;
};

// Waits until the sink has heard `seconds` of the block; empty, or what went wrong.
std::string AwaitBlockStart(const Process& recorder, double seconds, PulseServer::Kind kind) {
  std::string last, missed;
  const bool may_miss_a_cycle = kind == PulseServer::Kind::PipeWire;
  WaitFor([&] { return (last = CheckBlockStart(recorder.Stdout(), seconds, may_miss_a_cycle, missed)).empty(); },
          std::chrono::milliseconds(static_cast<int>(seconds * 1000) + 30'000));
  if (last.empty() && !missed.empty()) std::printf("%s\n", missed.c_str());
  return last;
}

// Two threads that spin as long as the object lives: a machine with no core to spare.
class CpuHog {
 public:
  CpuHog() {
    for (auto& t : threads_)
      t = std::thread([this] {
        while (!stop_) {
        }
      });
  }
  ~CpuHog() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread threads_[2];
};

TEST_P(SoundServer, TheSinkHearsTheBlockBitForBit) {
  auto recorder = server_->Record("a");
  Process wave(Player());
  EXPECT_EQ(AwaitBlockStart(*recorder, 3.0, GetParam()), "");
  ExpectEndsOnOk(wave);
}

TEST_P(SoundServer, NoGapInTheFirstEightSecondsBesideACpuHog) {
  auto recorder = server_->Record("a");
  CpuHog hog;
  Process wave(Player());
  EXPECT_EQ(AwaitBlockStart(*recorder, 8.0, GetParam()), "");
  ExpectEndsOnOk(wave);
}

TEST_P(SoundServer, EverySinkRemovedAtOnceEndsTheSoundButNotTheRun) {
  auto recorder = server_->Record("a");
  Process wave(Player());
  ASSERT_EQ(AwaitBlockStart(*recorder, 0.5, GetParam()), "");
  server_->Ctl("unload-module module-null-sink");
  // (PipeWire puts a sink of its own in their place.)
  const auto listed = [&](const std::string& sink) {
    return server_->Ctl("list short sinks").find("\t" + sink + "\t") != std::string::npos;
  };
  ASSERT_TRUE(WaitFor([&] { return !listed("a") && !listed("b"); }, 5s)) << "the sinks are still there";
  EXPECT_FALSE(wave.Wait(1s)) << "the player ended with " << wave.exit_code() << " when its sinks went";
  // PulseAudio ends a stream whose sink has gone; PipeWire moves it to its dummy sink, where it
  // plays into nothing: the same to the listener, and the same line.
  // Said when the server tells the player, which a loaded machine may take seconds to do.
  EXPECT_TRUE(WaitFor([&] { return !wave.Stderr().empty(); }, 10s)) << "nothing said when the sinks went";
  ExpectEndsOnOk(wave);
  EXPECT_EQ(wave.Stderr(), "wave: the sound stopped: the sound server removed its output\n");
}

TEST_P(SoundServer, OkEndsTheRunAtOnceWhileTheSinkIsSuspendedOrTheServerStopped) {
  for (const bool stop_server : {false, true}) {
    SCOPED_TRACE(stop_server ? "server stopped" : "sink suspended");
    auto recorder = server_->Record("a");
    Process wave(Player());
    ASSERT_EQ(AwaitBlockStart(*recorder, 0.5, GetParam()), "");
    if (stop_server)
      server_->Signal(SIGSTOP);
    else
      server_->Ctl("suspend-sink a 1");
    std::this_thread::sleep_for(500ms);
    ExpectEndsOnOk(wave);
    server_->Signal(SIGCONT);
    server_->Ctl("suspend-sink a 0");
  }
}

// A server that has stopped takes connections and answers none. Given up after 3 s, and asked
// no more, by no other way: the prompt is up within 4 s of the start.
TEST_P(SoundServer, AStoppedServerIsGivenUpWithinFourSecondsAndNotAskedAgain) {
  server_->Signal(SIGSTOP);
  const auto start = std::chrono::steady_clock::now();
  Process wave(Player());
  std::this_thread::sleep_until(start + 1s);
  wave.Type("\n");  // OK, before the prompt can be up
  const bool ended = wave.Wait(10s);
  const auto took = std::chrono::steady_clock::now() - start;
  server_->Signal(SIGCONT);
  ASSERT_TRUE(ended) << "still running 10 s after OK";
  std::printf("ended in %lld ms\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, 4s);
  EXPECT_EQ(wave.exit_code(), 0);
  EXPECT_EQ(wave.Stdout(), kLines);
  EXPECT_EQ(wave.Stderr().rfind("wave: no sound: cannot open the audio device: pulse: the sound server did not answer in 3 s; "
                                "sdl (skipped pulseaudio, alsa, ", 0), 0u) << wave.Stderr();
  // Nothing of the player's on the server once it runs again: no stream left waiting there.
  EXPECT_TRUE(WaitFor([&] { return server_->Ctl("list short sink-inputs").empty(); }, 5s))
      << server_->Ctl("list short sink-inputs");
}

// The server's answers come while the player cannot hear them (held up as a slow render or a
// loaded machine would hold it) past the time it gives a silent server: heard, and played.
TEST_P(SoundServer, AnAnswerThePlayerCouldNotYetHearIsHeard) {
  auto recorder = server_->Record("a");
  server_->Signal(SIGSTOP);
  const auto start = std::chrono::steady_clock::now();
  Process wave(Player());
  std::this_thread::sleep_until(start + 500ms);
  wave.Signal(SIGSTOP);
  server_->Signal(SIGCONT);
  std::this_thread::sleep_until(start + 4s);
  wave.Signal(SIGCONT);
  EXPECT_EQ(AwaitBlockStart(*recorder, 0.5, GetParam()), "") << wave.Stderr();
  ExpectEndsOnOk(wave);
  EXPECT_EQ(wave.Stderr(), "");
}

TEST_P(SoundServer, AServerThatDiesEndsTheSoundButNotTheRun) {
  auto recorder = server_->Record("a");
  Process wave(Player());
  ASSERT_EQ(AwaitBlockStart(*recorder, 0.5, GetParam()), "");
  server_->Signal(SIGKILL);
  EXPECT_FALSE(wave.Wait(1s)) << "the player ended with " << wave.exit_code() << " when its server died";
  ExpectEndsOnOk(wave);
  EXPECT_EQ(wave.Stderr(), "wave: the sound stopped: Connection terminated\n");
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundServer,
                         ::testing::Values(PulseServer::Kind::PulseAudio, PulseServer::Kind::PipeWire),
                         [](const auto& info) { return std::string(PulseServer::Name(info.param)); });

}  // namespace
