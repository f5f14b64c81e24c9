#include "engine/text_lines.h"
#include "foundation/list_items.h"

#include "engine/undo_journal.h"
#include "platform/process.h"
#include "platform/run_error.h"
#include "platform/text_file.h"

#include <algorithm>

namespace {
constexpr int CtrlZ = 26;
}

TextLineReader::TextLineReader(std::string_view path) {
    file_.Assign(path);
    const dos::FileMode mode = dos::SharedFileMode();
    dos::SetSharedFileMode(dos::FileMode::ReadOnly);
    if (path.empty() || file_.Reset() != 0)
        outcome_ = ReadOutcome::CannotOpen;
    dos::SetSharedFileMode(mode);
}

int TextLineReader::Peek() {
    if (position_ >= filled_) {
        if (!file_.IsOpen())
            return -1;
        position_ = 0;
        filled_ = 0;
        if (file_.BlockRead(block_, BlockSize, filled_) != 0) {
            outcome_ = ReadOutcome::ReadError;
            filled_ = 0;
            file_.Close();
            return -1;
        }
        if (filled_ == 0) {
            file_.Close();
            return -1;
        }
    }
    return static_cast<unsigned char>(block_[position_]);
}

// After the Ctrl-Z only line ends and further Ctrl-Z characters may follow.
void TextLineReader::CheckRest() {
    for (int c; (c = Peek()) >= 0; ++position_) {
        if (c != CtrlZ && c != '\r' && c != '\n') {
            outcome_ = ReadOutcome::TextAfterEnd;
            file_.Close();
            return;
        }
    }
}

bool TextLineReader::Next(std::string& line, size_t capacity) {
    line.clear();
    if (ended_ || outcome_ != ReadOutcome::Read)
        return false;
    int c = Peek();
    if (c < 0 || c == CtrlZ) {
        ended_ = true;
        if (c == CtrlZ)
            CheckRest();
        return false;
    }
    for (;;) {
        c = Peek();
        if (c < 0 || c == CtrlZ)
            return outcome_ == ReadOutcome::Read;
        // The run of ordinary characters in the block is taken at once.
        const char* const start = block_ + position_;
        const char* const stop = block_ + filled_;
        const char* end = start;
        while (end < stop && *end != '\n' && *end != '\r' && *end != CtrlZ)
            ++end;
        if (end != start) {
            const size_t run = static_cast<size_t>(end - start);
            if (line.size() < capacity)
                line.append(start, std::min(run, capacity - line.size()));
            position_ += run;
            continue;
        }
        ++position_;
        if (c == '\n')
            return true;
        if (c == '\r') {
            if (Peek() == '\n')
                ++position_;
            return outcome_ == ReadOutcome::Read;
        }
    }
}

namespace {

constexpr size_t WriteBlockSize = 8192;

// Writes the bytes in full; a short write (a full disk) is a write error.
void WriteAll(dos::DosFile& file, const std::string& bytes) {
    size_t done = 0;
    dos::Check(file.BlockWrite(bytes.data(), bytes.size(), done));
    if (done < bytes.size())
        dos::RunError(dos::ErrDiskWrite);
}

} // namespace

// An existing file is written over and then cut to its new length: truncating it first
// makes the file system free its blocks only to take them again, which costs more than the
// whole edit.
Outcome RewriteTextLines(UndoJournal& journal, std::string_view path, OrderedList& lines) {
    // A file saved by a copy whose flush waits changes here first: the copy reaches the disk.
    static_cast<void>(SecureBackupCopyOf(journal, path));
    dos::DosFile file(path);
    const dos::FileMode mode = dos::SharedFileMode();
    dos::SetSharedFileMode(dos::FileMode::WriteOnly);
    const int opened = file.Reset();
    dos::SetSharedFileMode(mode);
    if (opened == dos::ErrFileNotFound ? file.Rewrite() != 0 : opened != 0)
        return Outcome::Failure;
    std::string block;
    block.reserve(WriteBlockSize + 512);
    for (TextLine& line : Items<TextLine>(lines)) {
        dos::CheckBreak(); // a file cut short here is restored by the undo from its backup
        block.append(line.Text).append("\r\n");
        if (block.size() >= WriteBlockSize) {
            WriteAll(file, block);
            block.clear();
        }
    }
    WriteAll(file, block);
    dos::Check(file.Truncate());
    dos::Check(file.Close());
    return Outcome::Success;
}
