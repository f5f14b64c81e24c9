// Text files edited as a whole: read line by line into a list of lines, changed there, and
// written back. Reading takes CR LF, LF or a lone CR as a line end, keeps at most a given
// number of characters of a line and ends at a Ctrl-Z; a file whose text goes on after its
// Ctrl-Z is refused, since rewriting it would lose that text. Writing ends every line with
// CR LF; a write error is a run-time error, and every line is a safe point for a break.
#pragma once
#include "foundation/ordered_list.h"
#include "foundation/outcome.h"
#include "platform/dos_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct UndoJournal;

// One line of a text file; an empty text is an empty line.
class TextLine : public ListNode {
  public:
    explicit TextLine(std::string text) : Text(std::move(text)) {}
    std::string Text;
};

enum class ReadOutcome : uint8_t {
    Read = 0,         // the whole text has been read
    CannotOpen = 1,   // missing, or not a file
    ReadError = 2,    // the disk failed while reading
    TextAfterEnd = 3, // more text follows the Ctrl-Z that ends the file
};

// Reads a text file line by line. The file is opened for reading whatever the shared
// file-open mode, so that a read-only file can be read.
class TextLineReader {
  public:
    explicit TextLineReader(std::string_view path);
    bool Opened() const { return file_.IsOpen(); }
    // The next line, cut to capacity characters; false at the end of the text, or when
    // reading failed (Outcome tells which).
    bool Next(std::string& line, size_t capacity);
    ReadOutcome Outcome() const { return outcome_; }

  private:
    int Peek(); // the next byte, or -1 at the end of the file or on a read error
    void CheckRest();

    static constexpr size_t BlockSize = 4096;
    dos::DosFile file_;
    ReadOutcome outcome_ = ReadOutcome::Read;
    bool ended_ = false;
    char block_[BlockSize];
    size_t position_ = 0;
    size_t filled_ = 0;
};

// Replaces the file by the lines of the list, each followed by CR LF. Failure when the file
// can neither be opened for writing nor created.
[[nodiscard]] Outcome RewriteTextLines(UndoJournal& journal, std::string_view path,
                                       OrderedList& lines);
