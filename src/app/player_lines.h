// The player's lines about its sound and its dialog, worded from what the platform tells.
#pragma once

#include <string>

#include "platform/prompt.h"
#include "platform/wave_out.h"

// The listener for WaveOutListen: a line on standard error for each outcome worth saying.
void SaySound(const WaveOutItem& item);

// Why the dialog did not show, for the line that says so.
std::string DialogWhy(const DialogAnswer& answer);
