// SDL2, for its sound output and the dialog's box, loaded when a run first wants it.
#pragma once

#include <SDL.h>

#include "platform/loaded_library.h"

#define WAVE_SDL_FUNCTIONS(X)                                                                     \
  X(SDL_GetError) X(SDL_SetHint) X(SDL_SetHintWithPriority) X(SDL_InitSubSystem)                  \
  X(SDL_QuitSubSystem) X(SDL_GetNumAudioDrivers) X(SDL_GetAudioDriver) X(SDL_OpenAudioDevice)     \
  X(SDL_CloseAudioDevice) X(SDL_PauseAudioDevice) X(SDL_LockAudioDevice) X(SDL_UnlockAudioDevice) \
  X(SDL_ShowSimpleMessageBox)
WAVE_LOADED_LIBRARY(SdlLibrary, LoadSdl, "libSDL2-2.0.so.0", WAVE_SDL_FUNCTIONS)
