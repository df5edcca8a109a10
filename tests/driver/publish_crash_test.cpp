// Every point of a publish, failed or crashed: after a full disk, an I/O
// error, a kill or a power cut at any call that changes the disk, and the
// next run, the board holds exactly what it held before the publish or
// exactly what the publish makes of it; and a run that ended with 0 had
// made all of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "board/board_format.h"
#include "board/file_list.h"
#include "board/record_io.h"
#include "driver_board.h"
#include "support/fault_fs.h"
#include "support/lock_holder.h"

using namespace driver_test;
namespace fs = std::filesystem;

namespace {

const std::string kArchive = "ALLFILES.ZIP";

// A 4.2x board whose upload directory holds a few hundred callers' files
// (some described), last week's list archive among them.
void build_crash_board(const fs::path& root, std::int64_t today) {
  BoardPlan layout = small_board(today);
  std::vector<BoardFilePlan>& files = layout.dirs[1].files;
  files.clear();
  for (int i = 0; i < 300; ++i) {
    BoardFilePlan file;
    char name[16];
    std::snprintf(name, sizeof name, "UP%05d.ZIP", i);
    file.name = name;
    file.num_bytes = static_cast<std::uint32_t>(1000 + i);
    file.description = "A caller's upload number " + std::to_string(i);
    if (i % 3 == 0) file.extended = "Extended text of upload " + std::to_string(i) + "\r\nsecond line";
    file.on_disk = i < 5;
    files.push_back(file);
    if (i == 150) {
      BoardFilePlan old;
      old.name = kArchive;
      old.num_bytes = 11;
      old.description = "Last week's listing";
      // Longer than this week's box: NAME.EXT gets shorter.
      old.extended = "last week's box\r\n" + std::string(600, '*');
      files.push_back(old);
    }
  }
  std::string error;
  if (!build_board(root, layout, &error)) ADD_FAILURE() << error;
  write_text(root / "FILES" / "UPLOADS" / kArchive, "old archive");
}

struct ExtRecord {
  std::string name;
  std::string text;
  bool operator==(const ExtRecord& other) const { return name == other.name && text == other.text; }
};

std::vector<ExtRecord> ext_records(const std::vector<std::uint8_t>& bytes) {
  std::vector<ExtRecord> records;
  std::size_t at = 0;
  while (at + ext_record::kHeadSize <= bytes.size()) {
    ExtRecord record;
    record.name = read_text_field(bytes.data() + at + ext_record::kFileName, ext_record::kFileNameSize);
    const std::size_t length = read_u16le(bytes.data() + at + ext_record::kLength);
    if (at + ext_record::kHeadSize + length > bytes.size()) break;
    record.text.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + ext_record::kHeadSize),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + ext_record::kHeadSize + length));
    if (!record.name.empty()) records.push_back(record);  // a blank record holds no file's text
    at += ext_record::kHeadSize + length;
  }
  return records;
}

std::vector<std::vector<std::uint8_t>> dir_records(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::vector<std::uint8_t>> records;
  if (bytes.size() < dir_entry::kSize) return records;
  const int count = header_entry_count(bytes.data());
  for (int k = 1; k <= count && static_cast<std::size_t>(k + 1) * dir_entry::kSize <= bytes.size(); ++k) {
    records.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(k * dir_entry::kSize),
                         bytes.begin() + static_cast<std::ptrdiff_t>((k + 1) * dir_entry::kSize));
  }
  return records;
}

bool is_archive(const std::vector<std::uint8_t>& record) {
  return read_text_field(record.data() + dir_entry::kFileName, dir_entry::kFileNameSize) == "ALLFILES.ZIP";
}

struct BoardState {
  std::vector<std::uint8_t> dir, ext, status, archive;
  std::map<std::string, std::string> others;  // every other board file that a publish must not touch
};

BoardState read_state(const fs::path& root) {
  BoardState state;
  state.dir = read_bytes(root / "DATA" / "UPLOADS.DIR");
  state.ext = read_bytes(root / "DATA" / "UPLOADS.EXT");
  state.status = read_bytes(root / "DATA" / "STATUS.DAT");
  state.archive = read_bytes(root / "FILES" / "UPLOADS" / kArchive);
  for (const char* name : {"CONFIG.DAT", "DIRS.DAT", "SYSOP.DIR", "WWIV.INI"}) {
    const fs::path path = fs::exists(root / name) ? root / name : root / "DATA" / name;
    if (fs::exists(path)) state.others[name] = read_text(path);
  }
  return state;
}

// "" when `now` is what the publish makes of `before` (with `publishes`
// uploads counted), else what is wrong.
std::string differs_from_after(const BoardState& before, const BoardState& now, int publishes,
                               const fs::path& root) {
  std::vector<std::vector<std::uint8_t>> kept_before;
  for (const auto& record : dir_records(before.dir)) {
    if (!is_archive(record)) kept_before.push_back(record);
  }
  std::vector<std::vector<std::uint8_t>> kept_now;
  std::vector<std::vector<std::uint8_t>> entries;
  for (const auto& record : dir_records(now.dir)) (is_archive(record) ? entries : kept_now).push_back(record);
  if (kept_now != kept_before) return "the other entries of UPLOADS.DIR changed";
  if (entries.size() != 1) return std::to_string(entries.size()) + " entries for the archive";
  const FileEntry entry = decode_file_entry(entries[0].data());
  if (entry.num_bytes != now.archive.size()) return "the entry's size is not the archive's";
  if (now.archive == before.archive) return "the old archive is still there";
  const std::string diz = archive_member(root / "FILES" / "UPLOADS" / kArchive, "FILE_ID.DIZ");
  if (diz.empty() || archive_member(root / "FILES" / "UPLOADS" / kArchive, "ALLFILES.BBS").empty()) {
    return "the archive is not whole";
  }
  std::vector<ExtRecord> ext_before;
  for (const ExtRecord& record : ext_records(before.ext)) {
    if (record.name != kArchive) ext_before.push_back(record);
  }
  std::vector<ExtRecord> ext_now;
  std::vector<ExtRecord> described;
  for (const ExtRecord& record : ext_records(now.ext)) (record.name == kArchive ? described : ext_now).push_back(record);
  if (ext_now != ext_before) return "the other records of UPLOADS.EXT changed";
  const std::string box = diz.substr(diz.find('\n') + 1);
  if (described.size() != 1 || described[0].text != box || !entry.has_description()) {
    return "the archive's extended description is not its FILE_ID.DIZ box";
  }
  std::vector<std::uint8_t> status = before.status;
  write_u16le(status.data() + status_dat::kUploadCount,
              static_cast<std::uint16_t>(read_u16le(before.status.data() + status_dat::kUploadCount) + publishes));
  if (now.status != status) return "STATUS.DAT does not count " + std::to_string(publishes) + " upload(s)";
  if (now.others != before.others) return "another board file changed";
  return "";
}

bool same_as_before(const BoardState& before, const BoardState& now) {
  return now.dir == before.dir && now.ext == before.ext && now.status == before.status &&
         now.archive == before.archive && now.others == before.others;
}

// What is left of PALIX's own working files.
std::vector<std::string> leftovers(const fs::path& root) {
  std::vector<std::string> found;
  for (const fs::path& path : {root / "FILES" / "UPLOADS" / "~PALIX.WORK", root / "DATA" / "PALIX.JNL"}) {
    if (fs::exists(path)) found.push_back(fs::relative(path, root).string());
  }
  for (const auto& entry : fs::directory_iterator(root / "FILES" / "UPLOADS")) {
    if (entry.path().filename().string().rfind("zi", 0) == 0) found.push_back(entry.path().filename().string());
  }
  return found;
}

const char* kind_name(FaultKind kind) {
  switch (kind) {
    case FaultKind::enospc: return "disk full";
    case FaultKind::eio: return "I/O error";
    case FaultKind::kill: return "killed";
    case FaultKind::power: return "power cut";
    case FaultKind::none: break;
  }
  return "none";
}

}  // namespace

TEST(PublishCrash, EveryPointOfAPublishLeavesTheBoardWholeAfterTheNextRun) {
  // The listing's worker threads change nothing that is published; the
  // sweep runs once, in the pass without them.
  if (std::getenv("PALIX_TEST_WORKERS") != nullptr) GTEST_SKIP() << "swept in the pass without listing workers";
  // A run without faults counts the calls to sweep.
  int points = 0;
  std::vector<std::string> calls;
  {
    ScratchDir scratch;
    TestPlatform test = make_test_platform();
    build_crash_board(scratch / "board", test.clock->now);
    auto faults = install_fault_fs(*test.platform, scratch / "board", FaultKind::none, 0);
    ASSERT_EQ(run_palix(test, scratch / "board", {}).status, 0);
    points = faults->calls;
    calls = faults->trace;
  }
  ASSERT_GT(points, 20);

  int faulty = 0;
  for (FaultKind kind : {FaultKind::enospc, FaultKind::eio, FaultKind::kill, FaultKind::power}) {
    for (int point = 1; point <= points; ++point) {
      SCOPED_TRACE(std::string(kind_name(kind)) + " at call " + std::to_string(point) + " of " +
                   std::to_string(points) + ": " + calls[static_cast<std::size_t>(point - 1)]);
      ScratchDir scratch;
      const fs::path root = scratch / "board";
      TestPlatform test = make_test_platform();
      build_crash_board(root, test.clock->now);
      const BoardState before = read_state(root);

      auto faults = install_fault_fs(*test.platform, root, kind, point);
      const int status = run_palix(test, root, {}).status;
      if (kind == FaultKind::power) drop_unsynced(*faults);
      int published = 0;
      if (status == 0) {
        // Success means all of it, now.
        const std::string wrong = differs_from_after(before, read_state(root), 1, root);
        EXPECT_EQ(wrong, "") << "a run that ended with 0";
        faulty += !wrong.empty();
      }

      // The next run, on a healthy disk and one that publishes nothing,
      // completes or clears what was cut short.
      TestPlatform next = make_test_platform();
      EXPECT_EQ(run_palix(next, root, {"0"}).status, 0);
      const BoardState after_next = read_state(root);
      if (!same_as_before(before, after_next)) {
        const std::string wrong = differs_from_after(before, after_next, 1, root);
        EXPECT_EQ(wrong, "") << "after the next run (first run's status " << status << ")";
        faulty += !wrong.empty();
        published = 1;
      }
      EXPECT_FALSE(fs::exists(root / "DATA" / "PALIX.JNL"));

      // And the next publish works and leaves nothing of PALIX's own behind.
      TestPlatform again = make_test_platform();
      EXPECT_EQ(run_palix(again, root, {}).status, 0);
      EXPECT_EQ(differs_from_after(before, read_state(root), published + 1, root), "");
      EXPECT_EQ(leftovers(root), std::vector<std::string>{});
    }
  }
  EXPECT_EQ(faulty, 0) << "of " << 4 * points << " points";
}

// A journal while another node holds the publish lock is that node's commit
// under way: a run starting meanwhile leaves it alone, and completes it
// only once the lock is free and the journal still there.
TEST(PublishCrash, AJournalUnderAnotherNodesLockIsLeftToIt) {
  ScratchDir scratch;
  const fs::path root = scratch / "board";
  TestPlatform test = make_test_platform();
  build_crash_board(root, test.clock->now);
  const BoardState before = read_state(root);
  // Killed right after the new archive took the old one's place.
  {
    TestPlatform probe = make_test_platform();
    ScratchDir spare;
    build_crash_board(spare / "board", probe.clock->now);
    auto faults = install_fault_fs(*probe.platform, spare / "board", FaultKind::none, 0);
    ASSERT_EQ(run_palix(probe, spare / "board", {}).status, 0);
    int rename_call = 0;
    for (std::size_t i = 0; i < faults->trace.size(); ++i) {
      if (faults->trace[i].rfind("rename FILES", 0) == 0 && faults->trace[i].find("~PALIX") != std::string::npos) {
        rename_call = static_cast<int>(i) + 1;
      }
    }
    ASSERT_GT(rename_call, 0);
    install_fault_fs(*test.platform, root, FaultKind::kill, rename_call + 1);
    EXPECT_EQ(run_palix(test, root, {}).status, 1);
  }
  ASSERT_TRUE(fs::exists(root / "DATA" / "PALIX.JNL"));
  {
    LockHolder committing(root / "DATA", HeldLock::flock_exclusive, -1);
    TestPlatform meanwhile = make_test_platform();
    EXPECT_EQ(run_palix(meanwhile, root, {"0"}).status, 0);
    EXPECT_TRUE(fs::exists(root / "DATA" / "PALIX.JNL"));
    EXPECT_EQ(read_state(root).dir, before.dir);
  }
  TestPlatform later = make_test_platform();
  const RunResult run = run_palix(later, root, {"0"});
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(fs::exists(root / "DATA" / "PALIX.JNL"));
  EXPECT_EQ(differs_from_after(before, read_state(root), 1, root), "");
  EXPECT_NE(std::find(run.new_log_lines.begin(), run.new_log_lines.end(),
                      "PALIX! completed the upload of ALLFILES.ZIP that was cut short."),
            run.new_log_lines.end());
}
