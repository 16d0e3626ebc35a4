/*
 * Loads SDL2 and looks up each listed function once per process, keeping the first failure as the
 * reason later calls get.
 */
#include "platform/sdl_library.h"

#include <dlfcn.h>

const SdlLibrary* LoadSdl(std::string& why) {
  static SdlLibrary sdl;
  static std::string failed;
  static bool loaded = false;
  // After a failure no load is retried; each call repeats the stored reason.
  if (!loaded && failed.empty()) {
    void* library = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) failed = "cannot load SDL2 (libSDL2-2.0.so.0)";
#define WAVE_SDL_LOOKUP(name)                                                                   \
    if (failed.empty() && !(sdl.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)))) \
      failed = "SDL2 lacks " #name;
    WAVE_SDL_FUNCTIONS(WAVE_SDL_LOOKUP)
#undef WAVE_SDL_LOOKUP
    loaded = failed.empty();
  }
  why = failed;
  return loaded ? &sdl : nullptr;
}
