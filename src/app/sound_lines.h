// The player's lines about its sound, worded from what the sound output tells.
#pragma once

#include "platform/wave_out.h"

// The listener for WaveOutListen: a line on standard error for each outcome worth saying.
void SaySound(const WaveOutItem& item);
