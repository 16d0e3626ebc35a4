// Each stage of the render, and the whole render, the straightforward way (the tests' reference:
// one scalar pass per stage, the standard sine) and on every render path, side by side.
//
//   build/wave-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "audio/pcm.h"
#include "common/console.h"
#include "common/pcm_format.h"
#include "common/sound.h"
#include "reference_render.h"
#include "synth/effects.h"
#include "synth/helper_thread.h"
#include "synth/notes.h"
#include "synth/paths/path_stages.h"
#include "synth/paths/render_paths.h"
#include "synth/render.h"
#include "synth/song.h"
#include "synth/track_chain.h"

namespace {

// A processed track of the song, the input of the later stages.
const std::vector<float>& SongTrack() {
  // Rendered once, on first use, by the reference path; every later stage benchmark reads or
  // copies it, and each calls this before its timed loop, so that render never falls inside a
  // timing.
  static const std::vector<float> track = [] {
    ReferenceTrack ref = MakeReferenceTrack();
    ReferenceRenderTrack(SongNotes, SND_SONG_GAIN, ref);
    return ref.track;
  }();
  return track;
}

void Straight_Voice(benchmark::State& state) {
  std::vector<float> track;
  for (auto _ : state) ReferenceVoice(SongNotes, track);
}
void Straight_Echo1(benchmark::State& state) {
  // A copy, so whatever the stage does to x leaves the shared track as rendered for the other
  // benchmarks.
  std::vector<float> x = SongTrack();
  for (auto _ : state) ReferenceEcho(x, SND_ECHO1_DELAY, SND_ECHO1_GAIN);
}
void Straight_Echo2(benchmark::State& state) {
  std::vector<float> x = SongTrack();
  for (auto _ : state) ReferenceEcho(x, SND_ECHO2_DELAY, SND_ECHO2_GAIN);
}
void Straight_LowPass(benchmark::State& state) {
  std::vector<float> x = SongTrack();
  for (auto _ : state) ReferenceLowPass(x, SND_LOWPASS);
}
void Straight_Emphasis(benchmark::State& state) {
  std::vector<float> x = SongTrack();
  for (auto _ : state) ReferenceEmphasis(x, SND_EMPHASIS);
}
void Straight_Mix(benchmark::State& state) {
  const std::vector<float>& track = SongTrack();
  // Master starts at zero and each iteration adds the scaled track again: after k iterations
  // sample n holds about k times gain times track[n]. Each sum is taken in double and rounded to
  // float once.
  std::vector<float> master(track.size());
  for (auto _ : state)
    for (std::size_t n = 0; n < track.size(); ++n)
      master[n] = static_cast<float>(double{master[n]} + double{SND_SONG_GAIN} * double{track[n]});
}
void Straight_Convert(benchmark::State& state) {
  std::vector<float> master(SongTrack().size());
  for (auto _ : state) {
    // The refill stays untimed: the conversion writes 16-bit samples over the first half of
    // master's bytes, so floats must be written back before each conversion.
    state.PauseTiming();
    std::transform(SongTrack().begin(), SongTrack().end(), master.begin(), [](float x) { return x * 0.03f; });
    state.ResumeTiming();
    ConvertToPcm16InPlace(reinterpret_cast<unsigned char*>(master.data()), 0, master.size());
  }
}
void Straight_WholeRender(benchmark::State& state) {
  ReferenceTrack ref = MakeReferenceTrack();
  for (auto _ : state) ReferenceRenderTrack(SongNotes, SND_SONG_GAIN, ref);
}

// The stages as the program runs them, on one path, after TrackBuffer has been loaded with the
// song's processed track; between iterations, refill runs untimed.
template <typename Stage, typename Refill>
void OnPath(benchmark::State& state, RenderPath path, Stage stage, Refill refill) {
  // The active path is process-wide; it is put back afterwards so that each benchmark leaves the
  // next one the path it found.
  const RenderPath before = ActiveRenderPath();
  UseRenderPath(path);
  // Loaded once, before the loop; a stage given an empty refill runs each iteration on whatever
  // the previous iteration left in TrackBuffer and MasterBuffer.
  std::copy(SongTrack().begin(), SongTrack().end(), TrackBuffer);
  for (auto _ : state) {
    state.PauseTiming();
    refill();
    state.ResumeTiming();
    stage();
  }
  UseRenderPath(before);
}

// Views over the whole of TrackBuffer and MasterBuffer, handed to the stage functions that
// StagesOf returns for a path.
const std::span<float> kTrack(TrackBuffer);
const std::span<float> kMaster(MasterBuffer);

void Fast_Voice(benchmark::State& state, RenderPath path) {
  OnPath(state, path, [] { RenderVoice(SongNotes); }, [] {});
}
void Fast_Echo1(benchmark::State& state, RenderPath path) {
  OnPath(state, path, [path] { StagesOf(path).echo(kTrack, SND_ECHO1_DELAY, SND_ECHO1_GAIN); }, [] {});
}
void Fast_Echo2(benchmark::State& state, RenderPath path) {
  OnPath(state, path, [path] { StagesOf(path).echo(kTrack, SND_ECHO2_DELAY, SND_ECHO2_GAIN); }, [] {});
}
void Fast_LowPass(benchmark::State& state, RenderPath path) {
  OnPath(state, path, [] { ApplyLowPass(SND_LOWPASS); }, [] {});
}
void Fast_Emphasis(benchmark::State& state, RenderPath path) {
  OnPath(state, path, [] { ApplyEmphasis(SND_EMPHASIS); }, [] {});
}
void Fast_Mix(benchmark::State& state, RenderPath path) {
  OnPath(state, path, [path] { StagesOf(path).mix(kMaster, kTrack, SND_SONG_GAIN); }, [] {});
}
void Fast_Convert(benchmark::State& state, RenderPath path) {
  // The conversion leaves MasterBuffer holding PCM, so the refill rewrites it untimed with the
  // track scaled by 0.03, the same input that Straight_Convert converts.
  OnPath(state, path, ConvertToPcm16, [] {
    std::transform(SongTrack().begin(), SongTrack().end(), MasterBuffer, [](float x) { return x * 0.03f; });
  });
}
// The whole render on threads threads (the second only where the process may use two processors).
void WholeRender(benchmark::State& state, RenderPath path, int threads) {
  // The thread count is process-wide like the path, and is restored the same way once the timed
  // loop is done.
  const int before = RenderThreads();
  UseRenderThreads(threads);
  // The lines the render writes to the console go to a temporary file while it is timed, not to
  // the terminal.
  SetConsole(std::tmpfile());
  OnPath(state, path, [] { RenderTrack(SND_SONG_CHANNEL, SongNotes, SND_SONG_GAIN); }, [] {});
  SetConsole(nullptr);
  UseRenderThreads(before);
}
void Fast_WholeRender(benchmark::State& state, RenderPath path) { WholeRender(state, path, 1); }
void Fast_WholeRender2(benchmark::State& state, RenderPath path) { WholeRender(state, path, 2); }

// The reference benchmarks report wall-clock milliseconds, as the path benchmarks do, so the two
// sets read side by side.
#define STRAIGHT(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()
STRAIGHT(Straight_Voice);
STRAIGHT(Straight_Echo1);
STRAIGHT(Straight_Echo2);
STRAIGHT(Straight_LowPass);
STRAIGHT(Straight_Emphasis);
STRAIGHT(Straight_Mix);
STRAIGHT(Straight_Convert);
STRAIGHT(Straight_WholeRender);

// Each stage on every path this processor runs, named stage/path.
void RegisterPaths() {
  // Registered at run time, unlike the STRAIGHT ones, because the list of paths depends on what
  // this processor supports.
  const std::pair<const char*, void (*)(benchmark::State&, RenderPath)> stages[] = {
      {"Fast_Voice", Fast_Voice},     {"Fast_Echo1", Fast_Echo1}, {"Fast_Echo2", Fast_Echo2},
      {"Fast_LowPass", Fast_LowPass}, {"Fast_Emphasis", Fast_Emphasis}, {"Fast_Mix", Fast_Mix},
      {"Fast_Convert", Fast_Convert}, {"Fast_WholeRender", Fast_WholeRender},
      {"Fast_WholeRender2", Fast_WholeRender2}};
  // Stage-major order: every path of Fast_Voice, then every path of Fast_Echo1, and so on, each
  // named like "Fast_Mix/" followed by the path's name.
  for (const auto& [name, stage] : stages)
    for (RenderPath path : SupportedRenderPaths())
      benchmark::RegisterBenchmark((std::string(name) + "/" + RenderPathName(path)).c_str(), stage, path)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  // Done before Initialize, so that the path benchmarks are in the list that
  // RunSpecifiedBenchmarks filters and runs.
  RegisterPaths();
  benchmark::Initialize(&argc, argv);
  // A flag that Initialize did not consume ends the run with status 1 before anything is timed.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
