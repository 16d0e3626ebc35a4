/*
 * Turns note bytes into each unit's increment and restart flag, and picks where a helper thread's
 * share of the voice starts; HelperFirstUnit reads what PlanVoice fills, so PlanVoice runs first.
 */
#include "synth/kernels/voice_plan.h"

#include <algorithm>

#include "synth/notes.h"

void PlanVoice(std::span<const std::uint8_t> notes, VoicePlan& plan) {
  const int readable = static_cast<int>(std::min<std::size_t>(notes.size(), SND_UNIT_NUM));
  float inc = 0;
  int i = 0;
  for (; i < readable && notes[i] != NOTE_END; ++i) {
    const std::uint8_t b = notes[i];
    bool restart = false;
    if (b == NOTE_OFF) {
      inc = 0;  // the phase goes back to 0 too; nothing sounds until the next note restarts it
    } else if (b != NOTE_HOLD) {
      inc = NoteToIncrement(NoteNumber(b, i));
      restart = true;
    }
    plan.unit[i] = {inc, restart};
  }
  plan.units = i;
}

int HelperFirstUnit(const VoicePlan& plan, int chain_units) {
  int after = 0;  // sounding units from u on
  for (int i = 0; i < plan.units; ++i) after += plan.unit[i].inc != 0;
  int u = 0;
  // Advances u one step at a time while the sounding units before it plus chain_units stay below
  // those after it; with 100 sounding units and chain_units 20, it stops at the first step where
  // before reaches 40.
  for (int before = 0; u < plan.units && before + chain_units < after; u += kHelperUnitStep)
    for (int i = u; i < u + kHelperUnitStep && i < plan.units; ++i) {
      const int sounding = plan.unit[i].inc != 0;
      before += sounding;
      after -= sounding;
    }
  return u;
}
