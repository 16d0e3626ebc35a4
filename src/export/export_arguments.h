// wave-export's command line.
#pragma once

#include <optional>
#include <string>

// The usage text, with the formats this build writes.
std::string ExportUsage();

struct ExportArguments {
  bool help = false;
  bool version = false;
  std::string output = "wave.wav";  // "-" for standard output
  std::optional<std::string> notes;   // a note file instead of the built-in song
};

// False, with the message in error, for a command line that asks for nothing this tool does.
bool ParseExportArguments(int argc, const char* const* argv, ExportArguments& arguments, std::string& error);
