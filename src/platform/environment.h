// A variable of the environment, where it is set to something: an empty one counts as unset.
#pragma once

#include <cstdlib>

inline const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}
