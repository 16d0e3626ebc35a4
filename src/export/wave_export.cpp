// wave-export: renders the built-in tune exactly as the player does and saves it to a file. Its
// steps: the arguments, the destination opened, the render, the file written and put in place.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "audio/pcm.h"
#include "common/command_line.h"
#include "common/console.h"
#include "common/shown_name.h"
#include "common/standard_streams.h"
#include "export/export_arguments.h"
#include "export/sound_file.h"
#include "export/output/output_file.h"
#include "export/output/write_all.h"
#include "synth/note_file.h"
#include "synth/song.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "wave-export: %s\n", message.c_str());
  return 1;
}

// Why the console lines, on standard error when the sound takes standard output, did not all go
// out.
std::string ConsoleFailure(bool on_standard_error) {
  const std::string stream = on_standard_error ? "standard error" : "standard output";
  if (StandardStreamWasClosed(on_standard_error ? STDERR_FILENO : STDOUT_FILENO))
    return "cannot write the console lines: " + stream + " is closed";
  return "cannot write the console lines to " + stream + ": " + std::strerror(ConsoleError());
}

// The finished block as a sound file at the destination: written in place into a new file, or,
// for a stream, encoded first and then written in one piece.
bool WriteSound(const OutputFile& out, const SoundFormat& format, std::string& error) {
  std::vector<unsigned char> bytes;
  std::string why;
  const bool written = out.kind() == OutputFile::Kind::File
                           ? WriteSoundFile(out.fd(), format, PcmBlock(), why)
                           : EncodeSoundFile(format, PcmBlock(), bytes, why) && WriteAll(out.fd(), bytes, why);
  return written || out.Failed(error, why);
}

int Export(int argc, char** argv) {
  ExportArguments arguments;
  std::string error;
  if (!ParseExportArguments(argc, argv, arguments, error)) return UsageError("wave-export", error, ExportUsage().c_str());
  if (arguments.help) return PrintAnswer("wave-export", ExportUsage());
  if (arguments.version) return PrintAnswer("wave-export", VersionText("wave-export"));
  NoteSequence notes;
  if (arguments.notes && !LoadNoteFile(*arguments.notes, notes, error)) {
    Fail(error);
    return 2;  // nothing written: the input was bad
  }
  // Refused before the render: a format this build does not write.
  const SoundFormat* format = arguments.output == "-" ? &kSoundFormats[0] : SoundFormatFor(arguments.output);
  if (!format || !format->written)
    return Fail(Shown(arguments.output) + ": " +
                (format ? "this build does not write ." + std::string(format->extension) : "unknown extension") +
                "; use " + WrittenExtensions());

  OutputFile out;
  if (!out.Open(arguments.output, error)) return Fail(error);
  const bool to_standard_output = out.kind() == OutputFile::Kind::StandardOutput;
  if (to_standard_output) SetConsole(stderr);  // standard output carries the sound only

  if (arguments.notes)
    RenderNotes(notes);
  else
    RenderSong();
  ConvertToPcm16();

  if (!WriteSound(out, *format, error) || !out.Commit(error)) return Fail(error);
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
