// A file of the layer's own for a journal: every append reaches the operating system at
// once (one write(2), no buffering of ours), and cutting the file back is one truncation.
// These are not changes of the DOS machine: the fault seam counts them apart, as journal
// writes. The file is never opened through a link and must be a regular file of one name;
// a new journal is made exclusively, so that nothing placed meanwhile is written through.
// Each append and each cut reaches the disk before it returns (and the entry of a journal it
// creates), so that a record is on the disk before the change it describes; an append may
// instead leave its flush owed, for a record whose change comes later (see Append).
#pragma once
#include "platform/host_lock.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

class JournalFile {
  public:
    JournalFile() = default;
    ~JournalFile(); // closes the file, leaving it on the disk
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Resolves the DOS path now, so that a later change of directory does not move the
    // journal. 0 or a DOS error code (the path lies on no mapped drive).
    int Assign(std::string_view dosPath);
    bool Assigned() const { return !hostPath_.empty(); }
    bool Exists() const; // a regular file of one name
    // What the path names now (a link not followed).
    HostFileKind Kind() const;
    // After an open refused with ErrAccessDenied: what was found in the journal's place
    // (Regular: a file in the way of a new journal); Missing otherwise.
    HostFileKind Refused() const { return refused_; }
    // After an append refused with ErrAccessDenied: the open journal's name no longer leads to
    // it (something else was put in its place, or it was removed); Refused says what is there.
    bool Replaced() const { return replaced_; }

    // Appends the bytes, making the file when it is not open (it must not exist then);
    // position: where they start. An open journal must still be the file of its name: records
    // written to one put aside would be found by no later run.
    // 0 or a DOS error code (a full disk is ErrDiskWrite). Without flush the bytes reach the
    // operating system at once but their flush is owed: it is made by the next append or cut
    // that flushes, by DeferFlush(false), or by a sync of the journal's whole file system
    // (FlushMadeBySync).
    int Append(std::string_view bytes, int64_t& position, bool flush = true);
    // While deferred, appends are not flushed; ending the deferral flushes them at once (one
    // flush for a group of records). 0 or a DOS error code.
    int DeferFlush(bool deferred);
    // Whether appends wait for their flush.
    bool FlushOwed() const { return flushPending_; }
    // The journal's file system has been synced whole since the last append (syncfs through
    // HostDirectory): the flush owed, the entry of a new journal included, is made.
    void FlushMadeBySync();
    // The host directory that holds the journal.
    std::string HostDirectory() const { return hostPath_.substr(0, hostPath_.rfind('/')); }
    // Drops everything from this position on.
    int CutTo(int64_t position);
    // Closes and deletes the file; 0 also when it did not exist.
    int Remove();
    // The whole file and its packed date and time.
    int ReadAll(std::string& bytes, uint32_t& packedTime) const;
    void Close();

  private:
    int Open(RegularOpen how);
    bool StillInPlace();
    // The data, and for a new file its directory entry; owed instead while deferred or
    // without now.
    int Flush(bool created, bool now = true);

    std::string hostPath_;
    int fd_ = -1;
    int64_t size_ = 0; // of the open file
    HostFileKind refused_ = HostFileKind::Missing;
    bool replaced_ = false;
    bool flushDeferred_ = false;
    bool flushPending_ = false;
    bool createdPending_ = false; // a deferred flush owes the new file's directory entry
};

} // namespace dos
