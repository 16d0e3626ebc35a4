// How long a sound server or a display may stay silent before the player takes it for gone: one
// time for both, so that the prompt is up within a second more whatever either does.
#pragma once

constexpr int kAnswerSeconds = 3;
