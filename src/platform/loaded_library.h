// A shared library loaded the first time a run wants it, rather than at start: a run that does
// not use it never maps it, nor the libraries it brings.
#pragma once

#include <iterator>
#include <string>

// Loads soname and looks up each of the names into slots, in order: empty, or why not.
std::string LoadFunctions(const char* soname, const char* const* names, void** slots, std::size_t count);

#define WAVE_LIBRARY_MEMBER(name) decltype(&::name) name;
#define WAVE_LIBRARY_NAME(name) #name,
// A struct Type with a pointer for each function FUNCTIONS lists, and Load, which loads the library
// once and gives them (null, with why, where it cannot).
#define WAVE_LOADED_LIBRARY(Type, Load, soname, FUNCTIONS)                                  \
  struct Type {                                                                             \
    FUNCTIONS(WAVE_LIBRARY_MEMBER)                                                          \
  };                                                                                        \
  inline const Type* Load(std::string& why) {                                               \
    static Type library;                                                                    \
    static const char* const names[] = {FUNCTIONS(WAVE_LIBRARY_NAME)};                      \
    static const std::string failed =                                                       \
        LoadFunctions(soname, names, reinterpret_cast<void**>(&library), std::size(names)); \
    why = failed;                                                                           \
    return failed.empty() ? &library : nullptr;                                             \
  }
