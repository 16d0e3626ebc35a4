// wave-export: renders the built-in tune exactly as the player does and saves it to a file. Its
// steps: the arguments, the output opened, the render, the file written and put in place.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "audio/pcm.h"
#include "common/command_line.h"
#include "common/console.h"
#include "common/shown_name.h"
#include "common/standard_streams.h"
#include "export/output/output_file.h"
#include "export/sound_file.h"
#include "synth/note_file.h"
#include "synth/song.h"

namespace {

// The usage text, with the formats this build writes.
std::string Usage() {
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

// The one way this program reports a failure: a line on standard error, and the exit status.
int Fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "wave-export: %s\n", message.c_str());
  return status;
}

// Why the console lines, on standard error when the sound takes standard output, did not all go
// out.
std::string ConsoleFailure(bool on_standard_error) {
  const std::string stream = on_standard_error ? "standard error" : "standard output";
  if (StandardStreamWasClosed(on_standard_error ? STDERR_FILENO : STDOUT_FILENO))
    return "cannot write the console lines: " + stream + " is closed";
  return "cannot write the console lines to " + stream + ": " + std::strerror(ConsoleError());
}

int Export(int argc, char** argv) {
  CommandLine line;
  std::string error;
  if (ParseCommandLine(argc, argv, line, error) && line.operands.size() > 1) error = "more than one output given";
  if (!error.empty()) return UsageError("wave-export", error, Usage().c_str());
  if (line.help) return PrintAnswer("wave-export", Usage());
  if (line.version) return PrintAnswer("wave-export", VersionText("wave-export"));
  const std::string output = line.operands.empty() ? "wave.wav" : line.operands.front();  // "-": standard output
  NoteSequence notes;
  if (line.notes && !LoadNoteFile(*line.notes, notes, error)) return Fail(error, 2);  // the input was bad
  // Refused before the render: a format this build does not write.
  const SoundFormat* format = output == "-" ? &kSoundFormats[0] : SoundFormatFor(output);
  if (!format || !format->written)
    return Fail(Shown(output) + ": " +
                (format ? "this build does not write ." + std::string(format->extension) : "unknown extension") +
                "; use " + WrittenExtensions());

  OutputFile out;
  if (!out.Open(output, error)) return Fail(error);
  const bool to_standard_output = out.kind() == OutputFile::Kind::StandardOutput;
  if (to_standard_output) SetConsole(stderr);  // standard output carries the sound only

  if (line.notes)
    RenderNotes(notes);
  else
    RenderSong();
  ConvertToPcm16();

  std::string why;
  const bool in_place = out.kind() == OutputFile::Kind::File;
  const bool written = WriteSoundFile(out.fd(), in_place, *format, PcmBlock(), why) || out.Failed(error, why);
  if (!written || !out.Commit(error)) return Fail(error);
  // The file is complete and stays; but a tool whose output went missing says so, and fails.
  if (ConsoleError() != 0) return Fail(ConsoleFailure(to_standard_output));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!OpenStandardStreams()) return 1;  // not even standard error to say so
  try {
    return Export(argc, argv);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  }
}
