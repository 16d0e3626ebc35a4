// --notes FILE through the real wave-export: the song in both forms gives the pinned block, and
// bad input gets one line, status 2, and no file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "export_fixture.h"
#include "process.h"
#include "synth/notes.h"

namespace {

using namespace export_test;

const std::string kExample = WAVE_EXAMPLE_SONG;
// This tail ends every refusal of a token that is no note value.
const std::string kNotAValue = " is not a note value (a number from 0 to 255, -, off or end)";

TEST_F(Export, NotesGiveTheSongInTheTextFormAndAsBytes) {
  // The song is written as raw bytes in binary mode, so --notes must read this form as well as the
  // text form.
  std::ofstream(dir_ / "song.notes", std::ios::binary)
      .write(reinterpret_cast<const char*>(SongNotes.data()), static_cast<std::streamsize>(SongNotes.size()));
  // The three runs use a quoted path, the --notes=FILE spelling and "-" for standard input. They
  // are joined by &&, so the first failure gives a non-zero status.
  ASSERT_EQ(Run("$EXPORT --notes '" + kExample + "' text.wav && $EXPORT --notes=song.notes bytes.flac && "
                "$EXPORT --notes - piped.wav < '" + kExample + "'"), 0) << err_;
  EXPECT_EQ(out_, kLines + kLines + kLines);
  ExpectSong("text.wav", SF_FORMAT_WAV);
  ExpectSong("bytes.flac", SF_FORMAT_FLAC);
  ExpectSong("piped.wav", SF_FORMAT_WAV);
}

TEST_F(Export, NotesReadTheSameWhateverTheLineEndsSeparatorsAndCaseOfWords) {
  const std::string song = ReadFile(kExample);
  // Each newline becomes line_end and each space becomes space. "end" becomes "END", and " - "
  // becomes space+"Hold" followed by space, since i skips only the dash. For example, "66 - 63"
  // becomes "66", space, "Hold", space, "63".
  const auto rewritten = [&](const std::string& mark, const std::string& line_end, const std::string& space) {
    std::string text = mark;
    for (std::size_t i = 0; i < song.size(); ++i) {
      if (song.compare(i, 3, "end") == 0 || song.compare(i, 3, " - ") == 0) {  // words in any case
        text += song[i] == 'e' ? "END" : space + "Hold";
        i += song[i] == 'e' ? 2 : 1;
        continue;
      }
      text += song[i] == '\n' ? line_end : song[i] == ' ' ? space : std::string(1, song[i]);
    }
    return text;
  };
  // The first variant has CR-only lines and vertical tabs after a leading mark. The second has
  // CRLF lines with a form feed and a two-byte UTF-8 character as the separator.
  std::ofstream(dir_ / "cr.txt", std::ios::binary) << rewritten("\xef\xbb\xbf", "\r", "\v");
  std::ofstream(dir_ / "crlf.txt", std::ios::binary) << rewritten("", "\r\n", "\f\xc2\xa0");
  ASSERT_EQ(Run("$EXPORT --notes cr.txt cr.wav && $EXPORT --notes crlf.txt crlf.wav"), 0) << err_;
  ExpectSong("cr.wav", SF_FORMAT_WAV);
  ExpectSong("crlf.wav", SF_FORMAT_WAV);
}

TEST_F(Export, BadNotesGetOneLineStatusTwoAndNoFile) {
  // old.wav already exists, so each refusal can be shown to leave it unchanged.
  std::ofstream(dir_ / "old.wav") << "old";
  std::ofstream(dir_ / "empty.txt").close();
  fs::create_directories(dir_ / "folder.txt");
  std::ofstream(dir_ / "big.txt") << "66 300\n";
  std::ofstream(dir_ / "word.txt") << "66 - -\n  loud\n";
  std::ofstream(dir_ / "minus.txt") << "-1";
  std::ofstream(dir_ / "nul.txt") << std::string("66 \0", 4);
  std::ofstream(dir_ / "latin1.txt") << "# caf\xe9\n66";
  std::string many;
  for (int i = 0; i < 1801; ++i) many += "60 ";
  std::ofstream(dir_ / "many.txt") << many;
  std::ofstream(dir_ / "secret.txt") << "66";
  std::ofstream(dir_ / "cr.txt") << "66 - - -\r# a comment, to the CR\r\n63 -\n\r65 300 bogus\r";
  // The whole token is echoed with its escape bytes, and its UTF-8 pair, as \x text, so the
  // terminal never receives them.
  std::ofstream(dir_ / "escapes.txt") << "66 \033]0;PWNED\007\033[2Jx\xc2\x9b 67\n";
  // This single token is 2^20-1 characters long, and the message shows only its first 40 followed
  // by "...".
  std::ofstream(dir_ / "long.txt") << std::string((1 << 20) - 1, 'x');
  // "--5" is one token, neither a hold nor a negative number.
  std::ofstream(dir_ / "dashes.txt") << "66 --5";
  fs::permissions(dir_ / "secret.txt", fs::perms::none);
  const std::pair<std::string, std::string> cases[] = {
      {"empty.txt", "'empty.txt': not a note sequence: it is empty"},
      {"folder.txt", "'folder.txt': Is a directory"},
      {"missing.txt", "'missing.txt': No such file or directory"},
      {"big.txt", "'big.txt': line 1, column 4: value 300 is not a byte"},
      {"minus.txt", "'minus.txt': line 1, column 1: value -1 is not a byte"},
      {"word.txt", "'word.txt': line 2, column 3: 'loud' is not a note value (a number from 0 to 255, -, off or end)"},
      {"nul.txt", "'nul.txt': line 1, column 4: a NUL byte: not text"},
      {"latin1.txt", "'latin1.txt': line 1, column 6: not UTF-8 text"},
      {"many.txt", "'many.txt': line 1, column 5401: more than 1800 units"},
      // Megabytes of bytes, without an end: no more is read than a sequence can hold.
      {"/dev/zero", "'/dev/zero': byte offset 1800: more than 1800 units"},
      {"secret.txt", "'secret.txt': Permission denied"},
      {"cr.txt", "'cr.txt': line 5, column 4: value 300 is not a byte"},
      {"escapes.txt", "'escapes.txt': line 1, column 4: '\\x1b]0;PWNED\\x07\\x1b[2Jx\\xc2\\x9b'" + kNotAValue},
      {"long.txt", "'long.txt': line 1, column 1: '" + std::string(40, 'x') + "...'" + kNotAValue},
      {"dashes.txt", "'dashes.txt': line 1, column 4: '--5'" + kNotAValue},
      {"-", "standard input: not a note sequence: it is empty"},
      {"- <&-", "standard input: is closed"},
  };
  // Root reads any file: the unreadable one is tried as nobody, in a folder nobody may write to.
  const std::string as_user = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // The folder is opened to every user, so the run as nobody reaches everything and only
  // secret.txt refuses it.
  fs::permissions(dir_, fs::perms::all);
  for (const auto& [file, why] : cases) {
    // The file is unquoted, so "- <&-" reaches the shell as a redirection that closes standard
    // input.
    const std::string run = (file == "secret.txt" ? as_user : "") + "$EXPORT --notes " + file + " old.wav";
    // Every refusal exits with status 2 and writes exactly one line on standard error, prefixed
    // with the program's name.
    EXPECT_EQ(Run(run), 2) << file << ": " << err_;
    EXPECT_EQ(err_, "wave-export: " + why + "\n");
    EXPECT_EQ(out_, "") << file << ": nothing is rendered";
    EXPECT_EQ(ReadFile(dir_ / "old.wav"), "old") << file;
  }
}

TEST_F(Export, NotesFromATerminalAreRefusedWhateverItsName) {
  std::ofstream(dir_ / "old.wav") << "old";
  // "-" is named "standard input", while a path is quoted even when it names the same terminal.
  for (const auto& [path, name] : {std::pair{"-", "standard input"}, {"/dev/stdin", "'/dev/stdin'"}}) {
    Process typed({{kExport, "--notes", path, (dir_ / "old.wav").string()}, {}, {}, Input::Terminal});
    ASSERT_TRUE(typed.Wait(std::chrono::seconds(60)));
    EXPECT_EQ(typed.exit_code(), 2);
    // The line is read from the terminal, where each newline comes out as CRLF.
    EXPECT_EQ(typed.TerminalOutput(),
              "wave-export: " + std::string(name) + ": is a terminal; give the notes in a file or a pipe\r\n");
    EXPECT_EQ(ReadFile(dir_ / "old.wav"), "old");
  }
}

}  // namespace
