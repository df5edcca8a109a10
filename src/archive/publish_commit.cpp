#include "archive/publish_commit.h"

#include <algorithm>

#include "archive/publish_journal.h"
#include "board/allow_list.h"
#include "board/ext_descriptions.h"
#include "board/shared_file.h"
#include "board/sysop_log.h"
#include "board/system_records.h"
#include "screen/status_screen.h"

namespace {


std::string journal_path(const SystemConfig& config) { return config.data_dir + kJournalName; }

// A list opened for the commit under its writer's locks, waited for while
// another node holds it. `create`: a missing file is made (empty).
Handle open_list(Platform& platform, const std::string& path, bool create, FsError* why) {
  const int access = kOpenReadWrite | kOpenBinary | kOpenNoFollow | (create ? kOpenCreate : 0);
  Handle handle = open_shared_perm(platform, path, access, kPermRead | kPermWrite, why);
  if (handle < 0 && *why == FsError::access_denied && wait_until_free(platform, path, FsLock::exclusive)) {
    handle = open_shared_perm(platform, path, access, kPermRead | kPermWrite, why);
  }
  return handle;
}

bool read_whole(Platform& platform, Handle handle, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  if (handle < 0) return true;  // a file that is not there holds nothing
  const std::int64_t length = handle_length(platform, handle);
  if (length < 0) return false;
  bytes->resize(static_cast<std::size_t>(length));
  return seek_handle(platform, handle, 0, kSeekStart) == 0 &&
         (bytes->empty() || read_handle(platform, handle, bytes->data(), bytes->size()) == static_cast<long>(length));
}

// Changes a file from `current` to `target` with one write of everything
// from the first byte that differs, a cut when it got shorter, and waits
// until that is on the disk.
bool write_change(Platform& platform, Handle handle, const std::vector<std::uint8_t>& current,
                  const std::vector<std::uint8_t>& target) {
  const std::size_t common = std::min(current.size(), target.size());
  const std::size_t first =
      static_cast<std::size_t>(std::mismatch(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(common),
                                             target.begin())
                                   .first -
                               current.begin());
  if (first == common && current.size() == target.size()) return true;
  const auto at = static_cast<std::int64_t>(first);
  const std::size_t count = target.size() - first;
  bool ok = count == 0 || (seek_handle(platform, handle, at, kSeekStart) == at &&
                           write_handle(platform, handle, target.data() + first, count) == static_cast<long>(count));
  if (ok && target.size() < current.size()) ok = truncate_handle(platform, handle, static_cast<std::int64_t>(target.size()));
  return ok && sync_handle(platform, handle);
}

FileEntry journal_entry(const PublishJournal& journal) { return decode_file_entry(journal.entry.data()); }

struct ListTargets {
  std::vector<std::uint8_t> dir;
  std::vector<std::uint8_t> ext;
};

// What NAME.DIR and NAME.EXT must become, from what they hold now: the
// upload applied to them, or, when they are a write of the journal's new
// bytes over its old ones that was cut short, those new bytes.
std::optional<ListTargets> list_targets(const BoardLayout& layout, const PublishJournal& journal,
                                        const std::vector<std::uint8_t>& dir, const std::vector<std::uint8_t>& ext) {
  const FileEntry entry = journal_entry(journal);
  const std::optional<std::string> text = journal.has_text ? std::optional<std::string>(journal.text) : std::nullopt;
  std::optional<std::vector<std::uint8_t>> dir_after = dir_file_with_upload(layout, journal.dir_before, entry, journal.time);
  if (!dir_after) return std::nullopt;
  ListTargets targets;
  if (is_torn_between(dir, journal.dir_before, *dir_after)) {
    targets.dir = std::move(*dir_after);
  } else {
    std::optional<std::vector<std::uint8_t>> applied = dir_file_with_upload(layout, dir, entry, journal.time);
    if (!applied) return std::nullopt;
    targets.dir = std::move(*applied);
  }
  // NAME.EXT never gets shorter in the one write that changes it: blank
  // records keep its length (the next upload drops them).
  std::vector<std::uint8_t> ext_after = ext_file_with_description(journal.ext_before, entry.file_name, text);
  pad_ext_file(ext_after, journal.ext_before.size());
  if (is_torn_between(ext, journal.ext_before, ext_after)) {
    targets.ext = std::move(ext_after);
  } else {
    targets.ext = ext_file_with_description(ext, entry.file_name, text);
    pad_ext_file(targets.ext, ext.size());
  }
  return targets;
}

// The steps after the lists: the allow list of a 5.x board, the count, the
// log lines, the journal's removal. Each is done once, also when a run
// before this one got part of the way. False when one could not be done;
// the journal then stays for the next run.
bool finish_upload(Platform& platform, const Board& board, JournalFile& file, const PublishJournal& journal,
                   JournalMark mark, std::vector<std::string>& problems) {
  const SystemConfig& config = board.config;
  const FileEntry entry = journal_entry(journal);
  if (config.layout.allow_list && !add_to_allow_list(platform, config, entry.file_name)) {
    problems.push_back("PALIX! could not add " + lower_plain_file_name(entry.file_name) + " to " + config.data_dir +
                       "allow.dat!");
  }
  if (journal.count_upload && mark.step <= JournalStep::counting) {
    bool unsure = false;
    const bool counted = update_status(
        platform, config, 1, [&](const std::uint8_t* before, const std::uint8_t* after, std::size_t size) {
          const std::uint64_t before_hash = journal_hash(before, size);
          if (mark.step == JournalStep::counting) {
            // A run before this one may have counted: the record as it left it says.
            if (before_hash == mark.status_after) return StatusUpdate::leave;
            if (before_hash != mark.status_before) {
              unsure = true;
              return StatusUpdate::leave;
            }
          }
          mark = JournalMark{JournalStep::counting, before_hash, journal_hash(after, size), -1};
          return mark_journal(platform, file, mark) ? StatusUpdate::write : StatusUpdate::fail;
        });
    if (!counted) {
      problems.push_back("PALIX! could not count the upload in STATUS.DAT; the next run will!");
      return false;
    }
    if (unsure) {
      problems.push_back("PALIX! upload maybe counted already in STATUS.DAT; not counted again!");
    }
    mark = JournalMark{JournalStep::logging, mark.status_before, mark.status_after, -1};
  }
  if (journal.count_upload && mark.step <= JournalStep::logging) {
    const std::int64_t written_at = mark.step == JournalStep::logging ? mark.log_at : -1;
    const LogAppend logged = append_sysop_log(platform, journal.log_path, journal.log_text, written_at,
                                              [&](std::int64_t at) {
                                                mark.step = JournalStep::logging;
                                                mark.log_at = at;
                                                return mark_journal(platform, file, mark);
                                              });
    if (logged == LogAppend::failed) {
      problems.push_back("PALIX! could not log the upload; the next run will!");
      return false;
    }
  }
  if (!remove_journal(platform, file)) {
    problems.push_back("PALIX! could not remove " + file.path + "!");
    return false;
  }
  return true;
}

// Puts the working archive in the old one's place while holding the old
// file exclusively, so no other node is reading it at that moment. With
// `exact_name` the archive ends up under the path's name as written, and an
// old one under another letter case goes only once the new one is there.
std::optional<PublishError> replace_archive(Platform& platform, const WorkingArchive& working, bool exact_name) {
  const std::string& path = working.archive_path;
  // No old archive (not_found) is no obstacle.
  FsError why = FsError::ok;
  Handle old = open_shared(platform, path, kOpenReadWrite | kOpenBinary, &why);
  if (old < 0 && why == FsError::access_denied) return PublishError{in_use_message(path), ""};
  if (old < 0 && why != FsError::not_found) return PublishError{open_failure_message(path, why), ""};
  const bool renamed = exact_name ? platform.files.rename_exact(working.path, path)
                                  : platform.files.rename(working.path, path);
  close_handle(platform, old);
  if (!renamed) return PublishError{"PALIX! could not replace " + path + "!", ""};
  return std::nullopt;
}

PublishError list_error(const std::string& path, FsError why) {
  if (why == FsError::access_denied) return {in_use_message(path), ""};
  if (why == FsError::no_permission) return {"PALIX! no permission to write " + path + "!", ""};
  return {open_failure_message(path, why), ""};
}

}  // namespace

bool is_torn_between(const std::vector<std::uint8_t>& current, const std::vector<std::uint8_t>& before,
                     const std::vector<std::uint8_t>& after) {
  const std::size_t shortest = std::min(before.size(), after.size());
  const std::size_t longest = std::max(before.size(), after.size());
  if (current.size() < shortest || current.size() > longest) return false;
  for (std::size_t i = 0; i < current.size(); ++i) {
    const bool as_before = i < before.size() && current[i] == before[i];
    const bool as_after = i < after.size() && current[i] == after[i];
    if (!as_before && !as_after) return false;
  }
  return true;
}

CommitOutcome commit_upload(const ArchiveContext& context, const WorkingArchive& working, FileEntry entry,
                            const std::optional<std::string>& extended) {
  Platform& platform = context.platform;
  const Board& board = context.board;
  const SystemConfig& config = board.config;
  const DirectoryRecord& record = board.dirs.records[static_cast<std::size_t>(context.settings.upload_dir)];
  CommitOutcome outcome;

  // The board's publish lock: a lock on the data directory itself.
  bool held = false;
  Handle lock = lock_directory_patient(platform, config.data_dir, "Waiting for another node's publish to finish...", &held);
  if (lock < 0) {
    if (platform.interrupted && platform.interrupted()) {
      outcome.error = PublishError{"PALIX! interrupted, run stopped!", ""};
    } else if (held) {
      outcome.error = PublishError{"PALIX! another node is publishing; nothing was changed!", ""};
    } else {
      outcome.error = PublishError{"PALIX! could not lock " + config.data_dir + " for the upload!", ""};
    }
    return outcome;
  }
  // An upload that a crash cut short is completed before this one.
  Recovery earlier = recover_interrupted_publish(platform, board);
  if (!earlier.message.empty()) {
    std::string shown = earlier.message;
    show_status(platform.screen, shown);
    write_sysop_log(platform, config, earlier.message);
  }
  // What the earlier upload left undone is said at the end; only one
  // whose journal is still there stands in the way of this one.
  outcome.problems = earlier.problems;
  if (journal_present(platform, journal_path(config))) {
    close_handle(platform, lock);
    outcome.error = PublishError{earlier.problems.empty() ? "PALIX! could not complete an earlier upload!"
                                                          : earlier.problems.front(),
                                 ""};
    if (!outcome.problems.empty()) outcome.problems.erase(outcome.problems.begin());
    return outcome;
  }

  const std::string dir_path = config.data_dir + record.base_name + area_file_extension(config.layout, false);
  const std::string ext_path = config.data_dir + record.base_name + area_file_extension(config.layout, true);
  auto fail = [&](PublishError error, Handle dir = kNoHandle, Handle ext = kNoHandle) {
    close_handle(platform, dir);
    close_handle(platform, ext);
    close_handle(platform, lock);
    outcome.error = std::move(error);
    return outcome;
  };
  FsError why = FsError::ok;
  Handle dir = open_list(platform, dir_path, true, &why);
  if (dir < 0) return fail(list_error(dir_path, why));
  Handle ext = open_list(platform, ext_path, false, &why);
  if (ext < 0 && why == FsError::not_found && extended) ext = open_list(platform, ext_path, true, &why);
  if (ext < 0 && why != FsError::not_found) return fail(list_error(ext_path, why), dir);

  PublishJournal journal;
  if (!read_whole(platform, dir, &journal.dir_before) || !read_whole(platform, ext, &journal.ext_before)) {
    return fail({"PALIX! could not read " + dir_path + "!", ""}, dir, ext);
  }
  journal.time = static_cast<std::uint32_t>(platform.clock.now());
  entry.upload_time = journal.time;
  journal.entry.resize(dir_entry::kSize);
  encode_file_entry(entry, journal.entry.data());
  journal.has_text = extended.has_value();
  journal.text = extended.value_or("");
  journal.archive_path = working.archive_path;
  journal.working_path = working.path;
  journal.archive = ContentIdentity{working.size, working.hash};
  journal.dir_path = dir_path;
  journal.ext_path = ext_path;
  journal.dir_name = record.dir_name;
  journal.archive_name = context.settings.archive_name;
  journal.log_path = sysop_log_path(platform, config);
  journal.log_text = "# " + entry.file_name + " " + entry.description + "\r\n    Uploaded on " + record.dir_name;
  journal.count_upload = board.status_writable;

  const std::optional<ListTargets> targets = list_targets(config.layout, journal, journal.dir_before, journal.ext_before);
  if (!targets) {
    return fail({"PALIX! " + dir_path + " holds 32767 entries; no room for " +
                     context.settings.archive_name + "!",
                 ""},
                dir, ext);
  }
  // The room the new lists need is had now, while a full disk still
  // leaves everything as it was.
  if (!platform.files.reserve(dir, 0, static_cast<std::int64_t>(targets->dir.size())) ||
      (ext >= 0 && !platform.files.reserve(ext, 0, static_cast<std::int64_t>(targets->ext.size())))) {
    return fail({"PALIX! no room on the disk for " + dir_path + "; nothing was changed!", ""}, dir,
                ext);
  }
  JournalFile file;
  file.path = journal_path(config);
  if (!write_journal(platform, file, journal)) {
    return fail({"PALIX! could not write " + file.path + "; nothing was changed!", ""}, dir, ext);
  }

  // From here on the upload is completed, by this run or the next one.
  if (auto error = replace_archive(platform, working, config.layout.lower_case_names)) {
    remove_journal(platform, file);
    return fail(*error, dir, ext);
  }
  const bool lists_written = sync_board_directory(platform, board_directory_of(working.archive_path)) &&
                             write_change(platform, dir, journal.dir_before, targets->dir) &&
                             (ext < 0 || write_change(platform, ext, journal.ext_before, targets->ext));
  close_handle(platform, dir);
  close_handle(platform, ext);
  if (!lists_written) {
    // Tried once more at once, as the next run would (a failure may pass);
    // the journal stays for the next run when it does not.
    file.handle = close_handle(platform, file.handle);
    const Recovery again = recover_interrupted_publish(platform, board);
    close_handle(platform, lock);
    outcome.problems.insert(outcome.problems.end(), again.problems.begin(), again.problems.end());
    if (journal_present(platform, file.path)) {
      outcome.error = PublishError{"PALIX! upload cut short; the next run completes it!",
                                   "PALIX! could not write " + dir_path + " or " + ext_path};
    }
    return outcome;
  }
  finish_upload(platform, board, file, journal, JournalMark{}, outcome.problems);
  file.handle = close_handle(platform, file.handle);
  close_handle(platform, lock);
  return outcome;
}

Recovery recover_interrupted_publish(Platform& platform, const Board& board) {
  const SystemConfig& config = board.config;
  Recovery recovery;
  JournalFile file;
  file.path = journal_path(config);
  // However the recovery ends, the journal's handle (and its lock) goes with it.
  struct CloseJournal {
    Platform& platform;
    JournalFile& file;
    ~CloseJournal() { file.handle = close_handle(platform, file.handle); }
  } close_journal{platform, file};

  PublishJournal journal;
  JournalMark mark;
  switch (read_journal(platform, file, &journal, &mark)) {
    case JournalRead::none:
      return recovery;
    case JournalRead::held:
      recovery.problems.push_back("PALIX! " + file.path + " is held by another program!");
      return recovery;
    case JournalRead::unreadable:
      file.handle = close_handle(platform, file.handle);
      recovery.problems.push_back("PALIX! could not read " + file.path + "; it is kept!");
      return recovery;
    case JournalRead::cut:
      // Written only in part: the board was not changed after it.
      if (!remove_journal(platform, file)) {
        recovery.problems.push_back("PALIX! could not remove " + file.path + "!");
      } else {
        recovery.message = "PALIX! cleared an upload cut short before it changed the board.";
      }
      return recovery;
    case JournalRead::whole:
      break;
  }

  ContentIdentity on_disk;
  FsError why = FsError::ok;
  Handle archive = open_shared_perm(platform, journal.archive_path, kOpenReadOnly | kOpenNoFollow | kOpenBinary, kPermRead, &why);
  if (archive >= 0) on_disk = content_identity(platform, archive);
  close_handle(platform, archive);
  if (!(on_disk == journal.archive)) {
    // The new archive never took the old one's place: nothing else changed.
    if (!remove_journal(platform, file)) {
      recovery.problems.push_back("PALIX! could not remove " + file.path + "!");
    } else {
      recovery.message = "PALIX! cleared the unfinished upload of " + journal.archive_name + "; board unchanged.";
    }
    return recovery;
  }

  if (mark.step == JournalStep::lists) {
    Handle dir = open_list(platform, journal.dir_path, true, &why);
    if (dir < 0) {
      recovery.problems.push_back(list_error(journal.dir_path, why).message);
      return recovery;
    }
    Handle ext = open_list(platform, journal.ext_path, journal.has_text, &why);
    if (ext < 0 && why != FsError::not_found) {
      close_handle(platform, dir);
      recovery.problems.push_back(list_error(journal.ext_path, why).message);
      return recovery;
    }
    std::vector<std::uint8_t> dir_now;
    std::vector<std::uint8_t> ext_now;
    bool ok = read_whole(platform, dir, &dir_now) && read_whole(platform, ext, &ext_now);
    const std::optional<ListTargets> targets = ok ? list_targets(config.layout, journal, dir_now, ext_now) : std::nullopt;
    ok = targets && platform.files.reserve(dir, 0, static_cast<std::int64_t>(targets->dir.size())) &&
         write_change(platform, dir, dir_now, targets->dir) &&
         (ext < 0 || write_change(platform, ext, ext_now, targets->ext));
    close_handle(platform, dir);
    close_handle(platform, ext);
    if (!ok) {
      recovery.problems.push_back("PALIX! could not complete the upload of " + journal.archive_name + " in " +
                                  journal.dir_path + "!");
      return recovery;
    }
  }
  if (finish_upload(platform, board, file, journal, mark, recovery.problems)) {
    recovery.message = "PALIX! completed the upload of " + journal.archive_name + " that was cut short.";
  }
  file.handle = close_handle(platform, file.handle);
  return recovery;
}

Recovery recover_at_start(Platform& platform, const Board& board) {
  const SystemConfig& config = board.config;
  if (!journal_present(platform, journal_path(config))) return Recovery{};
  const FsOpenResult lock = platform.files.lock_directory(config.data_dir.empty() ? std::string(".") : config.data_dir);
  if (lock.fd < 0) return Recovery{};
  Recovery recovery = recover_interrupted_publish(platform, board);
  close_handle(platform, lock.fd);
  return recovery;
}
