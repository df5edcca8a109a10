// The commit of a publish: the new list archive put in the old one's place
// and its entry into the upload directory's NAME.DIR and NAME.EXT, counted
// in STATUS.DAT and logged, as one step that a crash at any instant cannot
// leave half done. One publish at a time on a board: the commit holds a
// lock on the data directory (a lock on the directory itself, no file).
//
// Order, each step on the disk before the next:
//  1. NAME.DIR and NAME.EXT are read under their writer's locks (held to
//     step 4), their new bytes made, and the room they need reserved.
//  2. The journal (publish_journal.h) holds the new archive's identity, the
//     entry and both lists as they were.
//  3. The new archive is renamed over the old one.
//  4. NAME.DIR, then NAME.EXT: each changes from its old to its new bytes
//     in one write (and a cut where it got shorter).
//  5. STATUS.DAT counts the upload, the sysop log gets its lines, each with
//     a mark in the journal first that lets the next run tell done from
//     not done.
//  6. The journal goes.
// A failure before step 3 leaves the board as it was; from step 3 on the
// upload is completed, by this run or by the next one on any node.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/list_archive.h"
#include "board/board.h"
#include "board/file_list.h"
#include "platform/platform.h"

// What a commit or a recovery did not manage although the upload is in
// place (the count, the log line): said and logged by the caller, and the
// run then ends with status 1.
struct CommitOutcome {
  std::optional<PublishError> error;  // the upload is not (or not yet wholly) in place
  std::vector<std::string> problems;
};

// Publishes `entry` (complete but for its upload time, which is set here)
// with its extended description for the working archive.
CommitOutcome commit_upload(const ArchiveContext& context, const WorkingArchive& working, FileEntry entry,
                            const std::optional<std::string>& extended);

// An upload that a crash, a kill or a failing disk cut short, found from
// its journal and completed (or, when the board was not changed yet,
// cleared away). `message` says what was done, for the screen and the log;
// empty when there was nothing to do.
struct Recovery {
  std::string message;
  std::vector<std::string> problems;  // what could not be done; the journal then stays
};
// The caller holds the board's publish lock (commit_upload does).
Recovery recover_interrupted_publish(Platform& platform, const Board& board);
// The same at the start of a run: the lock is taken without waiting, and
// while another node holds it (its commit is under way) nothing is done,
// since that node completes what it started.
Recovery recover_at_start(Platform& platform, const Board& board);

// True when `current` is made of `before` and `after`: each byte of it is
// the byte of one or the other at its place, and its length lies between
// theirs (a write of `after` over `before` cut short or reaching the disk
// in part, or not cut back yet).
bool is_torn_between(const std::vector<std::uint8_t>& current, const std::vector<std::uint8_t>& before,
                     const std::vector<std::uint8_t>& after);
