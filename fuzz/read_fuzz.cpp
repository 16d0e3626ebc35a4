// The note reader alone, for libFuzzer: any content, read in both forms. What either accepts
// reads back from its text form unchanged; the same text with its lines ended by CR, LF or CR LF
// reads the same (the same notes, or the same message); and a message is one short line of UTF-8
// text without a control character, whatever the content held.
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "common/shown_name.h"
#include "common/sound.h"
#include "synth/note_text.h"

namespace {

// A quoted word is cut after 40 characters, each at most 8 bytes escaped (a C1 control).
void CheckMessage(const std::string& error) {
  Check(!error.empty() && error.size() <= 512, "a message empty or longer than a line");
  for (std::size_t i = 0, n = 0; i < error.size(); i += n) {
    n = Utf8Length(std::string_view(error).substr(i));
    const auto c = static_cast<unsigned char>(error[i]);
    Check(n > 0 && c >= 0x20 && c != 0x7f && !(c == 0xc2 && static_cast<unsigned char>(error[i + 1]) < 0xa0),
          "a message holds a control character or is not UTF-8");
  }
}

void CheckRead(bool read, const NoteSequence& notes, const std::string& error) {
  if (!read) {
    Check(notes.empty(), "a refusal with notes");
    CheckMessage(error);
    return;
  }
  Check(error.empty() && !notes.empty() && notes.size() <= SND_UNIT_NUM, "an accepted sequence of no or too many units");
  for (std::size_t i = 0; i + 1 < notes.size(); ++i) Check(notes[i] != 255, "NOTE_END before the end");
  NoteSequence again;
  std::string why;
  Check(ReadNoteText(NoteText(notes), again, why) && again == notes, "the text form does not read back");
}

// The text with every line end (CR LF, CR or LF) written as end.
std::string WithLineEnds(std::string_view text, std::string_view end) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      out += text[i];
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  NoteSequence notes, byte_notes;
  std::string error, byte_error;
  const bool text = ReadNoteText(content, notes, error);
  CheckRead(text, notes, error);
  CheckRead(ReadNoteBytes({data, size}, byte_notes, byte_error), byte_notes, byte_error);
  for (const std::string_view end : {"\n", "\r", "\r\n"}) {
    NoteSequence other;
    std::string other_error;
    Check(ReadNoteText(WithLineEnds(content, end), other, other_error) == text && other == notes && other_error == error,
          "the same text with other line ends reads otherwise");
  }
  return 0;
}
