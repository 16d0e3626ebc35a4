// What the voice does in each unit, read once from a note sequence.
#pragma once

#include <cstdint>
#include <span>

#include "common/sound.h"

struct VoiceUnit {
  float inc;     // phase increment per sample; 0 while nothing sounds (before the first note, after NOTE_OFF)
  bool restart;  // a note starts here: phase back to 0, envelope back to 1
};

struct VoicePlan {
  int units;  // units that are read: up to NOTE_END, the end of the sequence or SND_UNIT_NUM
  VoiceUnit unit[SND_UNIT_NUM];
};

// Reads notes into plan. Reading stops at NOTE_END, after SND_UNIT_NUM units, or at the end of
// notes, which acts as NOTE_END.
void PlanVoice(std::span<const std::uint8_t> notes, VoicePlan& plan);

// With a helper thread: the first unit whose voice the helper renders, a multiple of
// kHelperUnitStep, while the caller renders the voice before it and then runs the effect chain and
// the mix over the whole track, so that both finish at about the same time. chain_units: how
// many sounding units' voice take as long as the chain and the mix.
constexpr int kHelperUnitStep = 8;
int HelperFirstUnit(const VoicePlan& plan, int chain_units);

// Shaping depth and mode of a unit: the depth grows by one every 64 units, and the mode switches
// every 32 between narrow (the phase itself) and full (the phase times 2 pi).
inline float ShapeDepth(int unit) { return static_cast<float>(unit / 64 + 1); }
inline bool FullShape(int unit) { return unit % 64 >= 32; }
