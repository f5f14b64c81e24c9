/*
 * Notes the header state and offset of each distinct archive behind the given members and puts
 * them back on destruction, so that the archives' current headers may move in between; the
 * archives must outlive this object.
 */
#include "archive/located_ahead.h"

#include "archive/file_source.h"

#include "platform/run_error.h"

#include <algorithm>

LocatedAhead::LocatedAhead(std::span<MemberSource* const> members) {
    for (MemberSource* member : members) {
        LhaArchive* archive = member->OwnerArchive;
        const auto same = [archive](const CurrentHeader& c) { return c.Archive == archive; };
        if (archive != nullptr && std::none_of(current_.begin(), current_.end(), same))
            current_.push_back({archive, archive->HeaderState, archive->HeaderOffset});
    }
}

LocatedAhead::~LocatedAhead() {
    for (const CurrentHeader& c : current_) {
        LhaArchive& archive = *c.Archive;
        if (c.State != HeaderStatus::Valid) {
            archive.HeaderState = c.State;
            continue;
        }
        if (archive.HeaderState == HeaderStatus::Valid && archive.HeaderOffset == c.Offset)
            continue;
        // GoTo takes a member index, so the saved offset is looked up, only among the first
        // MemberCount entries: later ones may be left from an earlier Open.
        const auto end = archive.MemberOffsets.begin() + archive.MemberCount;
        const auto at = std::find(archive.MemberOffsets.begin(), end, c.Offset);
        if (at == end || !archive.IsOpen())
            continue;
        // An exception leaving a destructor would end the program.
        try {
            archive.GoTo(static_cast<int16_t>(at - archive.MemberOffsets.begin()));
        } catch (const dos::RunErrorException&) {
            // The header cannot be read again: the call in turn meets that where it reads it.
        }
    }
}
