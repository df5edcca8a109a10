// The journal of a publish: DATA\PALIX.JNL, written and on the disk before
// the list archive is replaced, removed once the upload is complete. It
// holds what the upload changes (the new archive and its entry, NAME.DIR
// and NAME.EXT as they were before), so the next run on any node can finish
// an upload that a crash, a kill or a full disk cut short.
//
// The file is two 64-byte places for a mark, then the payload. The
// payload is written once, with the first mark; later marks, as the upload
// passes the steps that cannot be repeated (the count in STATUS.DAT, the
// line in the sysop log), go to the two places in turn, so a mark torn by
// a crash leaves the one before it whole. Each mark carries a check and
// the payload's, so a journal cut short by a crash is known as such.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/shared_file.h"
#include "platform/platform.h"

inline constexpr const char* kJournalName = "PALIX.JNL";

// What a file holds, to know it again after a rename and a crash.
struct ContentIdentity {
  std::int64_t size = -1;  // -1: no such file
  std::uint64_t hash = 0;
  bool operator==(const ContentIdentity& other) const { return size == other.size && hash == other.hash; }
};
// Reads the file through the handle from its start. Size -1 when a read fails.
ContentIdentity content_identity(Platform& platform, Handle handle);

struct PublishJournal {
  std::string archive_path;  // board path of the list archive
  std::string working_path;  // the new archive, until it is renamed over it
  ContentIdentity archive;   // the new archive
  std::string dir_path;      // NAME.DIR of the upload directory
  std::string ext_path;      // NAME.EXT
  std::string dir_name;      // the directory's name, for messages
  std::string archive_name;  // ALLFILES.ZIP, for messages
  std::string log_path;      // the sysop log of the day of the upload
  std::string log_text;      // the two lines the upload is logged with
  std::vector<std::uint8_t> entry;  // the new entry, 144 bytes
  std::uint32_t time = 0;           // the insertion time
  bool has_text = false;            // the entry has an extended description
  std::string text;                 // ... and this is it
  bool count_upload = false;        // STATUS.DAT is counted and the upload logged
  std::vector<std::uint8_t> dir_before;  // NAME.DIR as it was
  std::vector<std::uint8_t> ext_before;  // NAME.EXT as it was
};

enum class JournalStep : std::uint32_t {
  lists = 1,     // the archive and the lists; nothing counted or logged yet
  counting = 2,  // STATUS.DAT is being counted; the hashes tell before from after
  logging = 3,   // counted; the log line goes at log_at
  done = 4,      // nothing is left to do but removing the journal
};

struct JournalMark {
  JournalStep step = JournalStep::lists;
  std::uint64_t status_before = 0;  // hash of STATUS.DAT before the count
  std::uint64_t status_after = 0;   // ... and after it
  std::int64_t log_at = -1;         // where the log line begins
};

// A 64-bit FNV-1a hash: a check against cut or torn files, not an adversary.
std::uint64_t journal_hash(const std::uint8_t* bytes, std::size_t size);

// The journal file as this run has it open.
struct JournalFile {
  std::string path;
  Handle handle = kNoHandle;
  std::uint64_t payload_length = 0;  // kept for the marks, which carry them
  std::uint64_t payload_hash = 0;
  std::uint32_t sequence = 0;        // of the latest mark: the next goes in the other place
};

// Writes the journal anew (a file of PALIX's own: made fresh, never through
// a link) and waits until it and its name are on the disk; the file stays
// open for the marks. False when it could not be written whole, and then
// no journal is left.
bool write_journal(Platform& platform, JournalFile& file, const PublishJournal& journal);
// Rewrites the mark in place and waits until it is on the disk.
bool mark_journal(Platform& platform, JournalFile& file, const JournalMark& mark);

enum class JournalRead { none, whole, cut, held, unreadable };
// Opens and reads the journal at file.path (it stays open for the marks
// when whole), with its latest whole mark. `cut`: it was not written whole
// (a crash while it was being written, before the board was changed);
// `unreadable`: it is there but would not open or read (it stays).
JournalRead read_journal(Platform& platform, JournalFile& file, PublishJournal* journal, JournalMark* mark);
// Closes and removes the journal and waits until its name is gone from the disk.
bool remove_journal(Platform& platform, JournalFile& file);
// Whether a journal is at `path`: true also when it is there but does not open.
bool journal_present(Platform& platform, const std::string& path);
