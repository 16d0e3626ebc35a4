// SDL2, loaded the first time a run wants it (its sound output, or the dialog's box) rather than
// at start: a run that plays through libpulse never maps it, nor the libraries it brings.
#pragma once

#include <SDL.h>

#include <string>

#define WAVE_SDL_FUNCTIONS(X)                                                                     \
  X(SDL_GetError) X(SDL_SetHint) X(SDL_SetHintWithPriority) X(SDL_InitSubSystem)                  \
  X(SDL_QuitSubSystem) X(SDL_GetNumAudioDrivers) X(SDL_GetAudioDriver) X(SDL_OpenAudioDevice)     \
  X(SDL_CloseAudioDevice) X(SDL_PauseAudioDevice) X(SDL_LockAudioDevice) X(SDL_UnlockAudioDevice) \
  X(SDL_VideoInit) X(SDL_VideoQuit) X(SDL_ShowSimpleMessageBox)

struct SdlLibrary {
#define WAVE_SDL_MEMBER(name) decltype(&::name) name;
  WAVE_SDL_FUNCTIONS(WAVE_SDL_MEMBER)
#undef WAVE_SDL_MEMBER
};

// The library's functions; null, with why, where it cannot be loaded.
const SdlLibrary* LoadSdl(std::string& why);
