#include "synth/note_text.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "common/shown_name.h"
#include "common/sound.h"
#include "synth/notes.h"

namespace {

constexpr int kBar = 16;

// Where a token starts: line and column from 1, columns counted in characters.
struct Place {
  int line = 1, column = 1;
  std::string Text() const { return "line " + std::to_string(line) + ", column " + std::to_string(column); }
};

// The length of the line end at text[i]: CR LF, CR or LF alike, as old Macs and every editor
// write them; 0 where none is.
std::size_t LineEnd(std::string_view text, std::size_t i) {
  if (text[i] == '\n') return 1;
  if (text[i] != '\r') return 0;
  return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
}

// The length of the separator at text[i] (white space within a line, a comma, a no-break space),
// or 0.
std::size_t Separator(std::string_view text, std::size_t i) {
  if (text[i] != '\0' && std::string_view(" \t\v\f,").find(text[i]) != std::string_view::npos) return 1;
  return text.substr(i, 2) == "\xc2\xa0" ? 2 : 0;
}

// A token as a message quotes it: a 1 MiB word must not make a 1 MiB line.
std::string Cut(std::string_view token) {
  constexpr std::size_t kMostCharacters = 40;
  std::size_t end = 0;
  for (std::size_t n = 0; end < token.size() && n < kMostCharacters; ++n)
    end += std::max<std::size_t>(Utf8Length(token.substr(end)), 1);
  return std::string(token.substr(0, end)) + (end < token.size() ? "..." : "");
}

// A token's value, or a message saying why it has none. Words are taken in any case.
bool Value(std::string_view token, std::uint8_t& value, std::string& why) {
  constexpr std::pair<std::string_view, std::uint8_t> kWords[] = {
      {"-", NOTE_HOLD}, {"hold", NOTE_HOLD}, {"off", NOTE_OFF}, {"end", NOTE_END}};
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const auto& [word, byte] : kWords)
    if (std::equal(token.begin(), token.end(), word.begin(), word.end(), [&](char a, char b) { return lower(a) == b; }))
      return value = byte, true;
  const std::string_view digits = token.substr(token[0] == '-' ? 1 : 0);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    why = Shown(Cut(token)) + " is not a note value (a number from 0 to 255, -, off or end)";
    return false;
  }
  unsigned number = 0;
  if (digits.size() != token.size() ||
      std::from_chars(digits.data(), digits.data() + digits.size(), number).ec != std::errc{} || number > 255) {
    why = "value " + Cut(token) + " is not a byte";
    return false;
  }
  value = static_cast<std::uint8_t>(number);
  return true;
}

// Appends a unit; false where the sequence already holds all it can.
bool Add(NoteSequence& notes, std::uint8_t value) {
  if (value == NOTE_END) return true;
  if (notes.size() == SND_UNIT_NUM) return false;
  notes.push_back(value);
  return true;
}

std::string TooMany() { return "more than " + std::to_string(SND_UNIT_NUM) + " units"; }

void Finish(NoteSequence& notes) {
  if (notes.size() < SND_UNIT_NUM) notes.push_back(NOTE_END);
}

}  // namespace

bool ReadNoteText(std::string_view text, NoteSequence& notes, std::string& error) {
  notes.clear();
  Place at;
  bool ended = false, any = false;
  std::size_t i = text.substr(0, 3) == "\xef\xbb\xbf" ? 3 : 0;  // a byte order mark, as Notepad writes
  const auto fail = [&](const Place& where, const std::string& what) {
    error = where.Text() + ": " + what;
    notes.clear();
    return false;
  };
  while (i < text.size()) {
    if (const std::size_t n = LineEnd(text, i)) {
      ++at.line;
      at.column = 1;
      i += n;
    } else if (const std::size_t n = Separator(text, i)) {
      ++at.column;
      i += n;
    } else {  // a value, or a comment: the rest of the line, in any characters but NUL
      const bool comment = text[i] == '#';
      const Place start = at;
      const std::size_t from = i;
      const auto within = [&] { return !LineEnd(text, i) && (comment || (!Separator(text, i) && text[i] != '#')); };
      for (; i < text.size() && within(); ++at.column) {
        if (text[i] == '\0') return fail(at, "a NUL byte: not text");
        const std::size_t n = Utf8Length(text.substr(i));
        if (n == 0) return fail(at, "not UTF-8 text");
        i += n;
      }
      if (comment) continue;
      if (ended) return fail(start, "a value after the end");
      std::uint8_t value = 0;
      std::string why;
      if (!Value(text.substr(from, i - from), value, why)) return fail(start, why);
      if (!Add(notes, value)) return fail(start, TooMany());
      ended = value == NOTE_END;
      any = true;
    }
  }
  if (!any) {
    error = "not a note sequence: " + std::string(text.empty() ? "it is empty" : "it holds no values");
    return false;
  }
  Finish(notes);
  return true;
}

bool ReadNoteBytes(std::span<const unsigned char> bytes, NoteSequence& notes, std::string& error) {
  notes.clear();
  if (bytes.empty()) {
    error = "not a note sequence: it is empty";
    return false;
  }
  const auto fail = [&](std::size_t offset, const std::string& what) {
    error = "byte offset " + std::to_string(offset) + ": " + what;
    notes.clear();
    return false;
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == NOTE_END) {
      if (i + 1 < bytes.size()) return fail(i + 1, "bytes after the end");
      break;
    }
    if (!Add(notes, bytes[i])) return fail(i, TooMany());
  }
  Finish(notes);
  return true;
}

std::string NoteText(std::span<const std::uint8_t> notes) {
  std::string text;
  std::size_t i = 0;
  for (; i < notes.size() && i < SND_UNIT_NUM && notes[i] != NOTE_END; ++i) {
    text += i % kBar == 0 ? (i > 0 ? "\n" : "") : " ";
    text += notes[i] == NOTE_HOLD ? "-" : notes[i] == NOTE_OFF ? "off" : std::to_string(notes[i]);
  }
  if (i < SND_UNIT_NUM) text += i == 0 ? "end" : "\nend";
  return text + "\n";
}
