/*
 * Opens a shared library and fills the caller's slots with its named functions, in order.
 */
#include "platform/loaded_library.h"

#include <dlfcn.h>

std::string LoadFunctions(const char* soname, const char* const* names, void** slots, std::size_t count) {
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::string("cannot load ") + soname;
  // The first missing name ends the lookup, leaving later slots untouched.
  for (std::size_t i = 0; i < count; ++i)
    if (!(slots[i] = ::dlsym(library, names[i]))) return std::string(soname) + " lacks " + names[i];
  return "";
}
