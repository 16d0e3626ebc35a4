/*
 * Builds wave-export's usage text and turns its parsed command line into ExportArguments.
 * ExportUsage lists only the formats that kSoundFormats marks as written. ParseExportArguments
 * leaves options to the shared parser and adds one rule of its own: at most one operand.
 */
#include "export/export_arguments.h"

#include "common/command_line.h"
#include "export/sound_file.h"

std::string ExportUsage() {
  std::string formats;
  for (const SoundFormat& f : kSoundFormats)
    if (f.written) formats += "               ." + (f.extension + std::string(6, ' ')).substr(0, 6) + f.description + "\n";
  return "usage: wave-export [OPTION]... [--] [OUTPUT]\n"
         "Renders Wave's built-in tune, or the note sequence of --notes, and saves it, mono,\n"
         "44,100 Hz: 16-bit PCM, or for a lossy format encoded from it.\n"
         "\n"
         "  OUTPUT     file to write, default wave.wav; its extension picks the format:\n" +
         formats +
         "             '-' writes WAV to standard output.\n"
         "             An existing file is replaced once the new one is complete, keeping its\n"
         "             mode; a symbolic link is followed; a FIFO or device is written directly.\n"
         "  --notes FILE  the note sequence in FILE instead of the built-in tune: its bytes, or\n"
         "             for a name ending in .txt, or '-' (standard input), the text form\n"
         "  --help     show this text and exit\n"
         "  --version  show the version and exit\n"
         "  --         ends the options: what follows is the OUTPUT, even if it begins with '-'\n"
         "\n"
         "Exit status: 0 when the file is written, 1 after an error, 2 for a usage error or a\n"
         "note sequence that cannot be read.\n";
}

bool ParseExportArguments(int argc, const char* const* argv, ExportArguments& arguments, std::string& error) {
  CommandLine line;
  // Fields of arguments are set only after both checks pass, so a refused command line leaves them
  // as the caller had them.
  if (!ParseCommandLine(argc, argv, line, error)) return false;
  if (line.operands.size() > 1) {
    error = "more than one output given";
    return false;
  }
  arguments.help = line.help;
  arguments.version = line.version;
  arguments.notes = line.notes;
  // Without an operand the output keeps what arguments held, "wave.wav" for a fresh
  // ExportArguments.
  if (!line.operands.empty()) arguments.output = line.operands.front();
  return true;
}
