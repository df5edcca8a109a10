// FILE_ID.DIZ byte for byte, the description taken back out of an archive,
// and the upload's entry, on small boards with the recording runner.
#include "archive/list_archive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "archive/upload.h"
#include "board/record_io.h"
#include "board/sysop_log.h"
#include "board_builder/board_builder.h"
#include "support/fake_runner.h"
#include "support/test_platform.h"

namespace fs = std::filesystem;

namespace {

// Builds one expected row of the description box. The literals are split because a hex escape
// takes in each hex digit that follows, so "\x032" would be one escape instead of the byte 03 and
// the character 2. The blanks are passed in by hand and not computed, so the expected bytes do not
// depend on the centring under test.
std::string box(int before, const std::string& text, int after) {
  return "\x03" "2\xB3" + std::string(static_cast<std::size_t>(before), ' ') + text +
         std::string(static_cast<std::size_t>(after), ' ') + "\xB3\r\n";
}
// The 39 bytes between the corners are the inner width that before, text and after must add up to
// in each box() row. THE FILE CELLAR, for instance, is 15 characters with 12 blanks on either
// side.
const std::string kTop = "\x03" "2\xD5" + std::string(39, '\xCD') + "\xB8\r\n";
const std::string kBottom = "\x03" "2\xD4" + std::string(39, '\xCD') + "\xBE\r\n";

// A small ZIP board in a scratch directory. Members are initialised in the order declared:
// platform refers into test, and runner is installed on platform, so scratch, test, platform and
// runner must keep this order.
class ArchiveBoard : public ::testing::Test {
 protected:
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  Platform& platform = *test.platform;
  std::shared_ptr<FakeRunner> runner = install_fake_runner(platform);
  Board board;
  ListSettings settings;
  ListingState listing;
  Archivers archivers;

  void SetUp() override {
    for (const char* dir : {"DATA", "LOGS", "TEMP1", "FILES/UPLOADS"}) fs::create_directories(scratch / dir);
    board.config.data_dir = "DATA\\";
    board.config.log_dir = "LOGS\\";
    board.config.system_name = "THE FILE CELLAR";
    board.config.system_phone = "919-555-1212";
    board.config.sysop_name = "THE SYSOP";
    board.config.archivers[0] = {"ZIP", "zip -jq %1 %2", "unzip -joq %1 %2", ""};
    board.instance.temp_dir = "TEMP1\\";
    // Slot 0 is SYSOP and slot 1 is UPLOADS, which makes upload_dir = 1 below a zero-based index.
    // base_name gives the list file DATA/UPLOADS.DIR, while dir_name is the text seen in the log
    // and in the reported message.
    DirectoryRecord sysop;
    sysop.base_name = "SYSOP";
    DirectoryRecord uploads;
    uploads.dir_name = "New Uploads";
    uploads.base_name = "UPLOADS";
    uploads.path = "FILES\\UPLOADS\\";
    board.dirs.records = {sysop, uploads};
    settings.upload_dir = 1;
    settings.archive_name = "ALLFILES.ZIP";
    settings.conf_letters = "";
    listing.total_files_listed = 18;
    listing.total_dirs_listed = 5;
    // A copy of the slots as they stand now. A test that changes the board's archivers or the
    // section's commands afterwards has to fill archivers again, as the missing-program test does.
    archivers.slots = board.config.archivers;
  }
  // Made afresh for each call, so whatever a test has just changed in board, settings or archivers
  // is what the tested function sees.
  ArchiveContext context() { return ArchiveContext{platform, board, settings, listing, archivers, ""}; }

  // A new archive as compress_listing leaves it in the working directory.
  WorkingArchive working_archive(const std::string& bytes) {
    fs::create_directories(scratch / "FILES" / "UPLOADS" / "~PALIX.WORK" / "N001-test");
    WorkingArchive working;
    // path is where the new archive lies now and archive_path where the upload has to put it; the
    // two share a file name but not a directory.
    working.work_dir = "FILES\\UPLOADS\\~PALIX.WORK\\N001-test\\";
    working.path = working.work_dir + "ALLFILES.ZIP";
    working.archive_path = "FILES\\UPLOADS\\ALLFILES.ZIP";
    write_text(scratch / "FILES" / "UPLOADS" / "~PALIX.WORK" / "N001-test" / "ALLFILES.ZIP", bytes);
    working.size = static_cast<std::int64_t>(bytes.size());
    return working;
  }

  // An extract command that "finds" these files in the archive.
  void extract_gives(const std::string& name, const std::string& bytes) {
    ScriptedRun run;
    // name and bytes are captured by value because the effect runs later, inside the import, when
    // the arguments of this call may be gone.
    run.effect = [name, bytes](const ChildRequest& request) { write_text(fs::path(request.working_dir) / name, bytes); };
    runner->script.push_back(run);
  }
};

// A board copied from DOS names DOS archivers: the message names the keys
// that put this machine's in their place. A program the section itself
// names is only said to be missing.
TEST_F(ArchiveBoard, MissingArchiverProgramNamesTheKeysThatFixIt) {
  struct Case {
    const char* add;
    const char* extract;
    const char* section_add;
    const char* section_extract;
    const char* message;
  };
  // The first two rows miss a program that the board's own record names, the last two one that the
  // section names. In the third row both pkzip-here and PKUNZIP are missing, yet pkzip-here is
  // reported: the add command is checked before the extract command.
  const Case cases[] = {
      {"PKZIP -a %1 %2", "PKUNZIP -o %1 %2", "", "",
       "Archiver PKZIP not found: set ARCHIVE and UNARCHIVE in WWIV.INI!"},
      {"PKZIP -a %1 %2", "PKUNZIP -o %1 %2", "zip -jq %1 %2", "",
       "Archiver PKUNZIP not found: set ARCHIVE and UNARCHIVE in WWIV.INI!"},
      {"PKZIP -a %1 %2", "PKUNZIP -o %1 %2", "pkzip-here -a %1 %2", "", "Archiver program pkzip-here not found!"},
      {"zip -jq %1 %2", "PKUNZIP -o %1 %2", "", "unzip-here %1 %2", "Archiver program unzip-here not found!"},
  };
  runner->missing = {"PKZIP", "PKUNZIP", "pkzip-here", "unzip-here"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    board.config.archivers[0] = {"ZIP", c.add, c.extract, ""};
    settings.archive_command = c.section_add;
    settings.unarchive_command = c.section_extract;
    // Puts the section's commands over those of the first archiver. Without this step the check
    // would still see the fixture's zip and unzip, which are not on the missing list.
    archivers = archivers_for_run(platform, board, settings);
    const std::optional<PublishError> error = check_archiver_programs(context());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, c.message);
  }
}

TEST_F(ArchiveBoard, DescriptionFileBytes) {
  BoardPlan conferences;
  conferences.conferences = {{'A', "General", {1}}, {'B', "Games", {1}}};
  write_text(scratch / "DATA" / "DIRS.CNF", build_dirs_cnf(conferences));
  const std::string date = "Tuesday, March 7, 1995";
  // When the blanks do not divide evenly, the extra one goes to the left: (919) 555-1212 has 14
  // characters, which leaves 25 blanks, 13 before and 12 after. The phone number is also expected
  // in another form than the 919-555-1212 of the configuration.
  const std::string middle = box(5, "PALIX! v2.2 File Listing from", 5) + box(12, "THE FILE CELLAR", 12) +
                             box(13, "(919) 555-1212", 12);
  // The file ends right after the character 0, with no line end behind it.
  const std::string end = box(4, "Created " + date + ".", 4) + kBottom + "\r\n\x03" "0";
  const std::string all_totals = box(7, "18 files in 5 directories.", 6);
  struct Case {
    const char* letters;
    std::string bytes;
  };
  // No letters and the unknown letter Z both give the master heading, but with Z it has no full
  // stop. A single known letter, matched whatever its case, names its conference and leaves the
  // totals row as it was. Two letters spread the totals over two rows and put the number of
  // conferences first.
  const std::vector<Case> cases = {
      {"", "Master listing as of " + date + ".\r\n" + kTop + middle + all_totals + end},
      {"a", "List of all files in General conference.\r\n" + kTop + middle + all_totals + end},
      {"Z", "Master listing as of " + date + "\r\n" + kTop + middle + all_totals + end},
      {"AB", "Master listing as of " + date + ".\r\n" + kTop + middle + box(13, "2 conferences,", 12) +
                 box(8, "5 directories, 18 files.", 7) + end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    settings.conf_letters = c.letters;
    ASSERT_TRUE(write_description_file(context()));
    EXPECT_EQ(read_text(scratch / "TEMP1" / "FILE_ID.DIZ"), c.bytes);
  }
}

// A name of 39 characters fills the box exactly; one of 40 pushes its
// right edge out. A % in the name is an ordinary character.
TEST_F(ArchiveBoard, LongBoardNamesAndPercentSigns) {
  // The four characters %s%d and 35 N make 39. Were the name used as a format string, these would
  // be replaced and the search below would fail.
  const std::string name39 = "%s%d" + std::string(35, 'N');
  const std::string name40 = std::string(40, 'M');
  for (const std::string& name : {name39, name40}) {
    board.config.system_name = name;
    ASSERT_TRUE(write_description_file(context()));
    const std::string text = read_text(scratch / "TEMP1" / "FILE_ID.DIZ");
    // The same pattern serves both lengths: no blanks beside the name and no character cut off, so
    // at 40 the right edge moves one column out.
    EXPECT_NE(text.find("\x03" "2\xB3" + name + "\xB3\r\n"), std::string::npos) << name;
  }
}

// The first line of the extracted description file becomes the entry's
// description (48 characters at most, without its line end), the rest its
// extended description with end-of-file marks and form feeds as blanks.
TEST_F(ArchiveBoard, ImportedDescriptionFromTheArchive) {
  const std::string sixty = std::string(50, 'D') + "0123456789";
  const std::string big_rest(3000, 'x');
  struct Case {
    const char* name;
    std::string file;
    std::string bytes;
    std::string description;
    std::optional<std::string> extended;
  };
  // In the first row the blank lines in front are skipped, the description stops after 48 of the
  // 50 D, and the remaining 12 characters of that line are dropped instead of moving into the
  // extended text. A line end with nothing behind it gives no extended description. In the last
  // row 2560 bytes of the file count: "Big\n" takes 4, which leaves 2556 for the rest.
  const std::vector<Case> cases = {
      {"box", "FILE_ID.DIZ", "\n\n" + sixty + "\r\nline 2\x1A\r\nline\x0C" "3", sixty.substr(0, 48),
       "line 2 \r\nline 3"},
      {"one line", "FILE_ID.DIZ", "Only a description", "Only a description", std::nullopt},
      {"desc.sdi", "DESC.SDI", "From SDI\r\n", "From SDI", std::nullopt},
      {"2560 bytes", "FILE_ID.DIZ", "Big\n" + big_rest, "Big", big_rest.substr(0, 2556)},
  };
  const std::string archive = "FILES\\UPLOADS\\allfiles.zip";
  const std::string extract_dir = "FILES\\UPLOADS\\X\\";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    extract_gives(c.file, c.bytes);
    FileEntry entry;
    entry.file_name = "ALLFILES.ZIP";
    entry.description = "as uploaded";
    // Starts with old text so that the rows expecting nullopt prove that the import clears it.
    std::optional<std::string> extended = "left from before";
    EXPECT_FALSE(import_archive_description(context(), entry, archive, extract_dir, &extended));
    EXPECT_EQ(entry.description, c.description);
    // The entry's flag and the returned text have to agree, or the list would promise an extended
    // description that is not there, or hide one that is.
    EXPECT_EQ(entry.has_description(), c.extended.has_value());
    EXPECT_EQ(extended, c.extended);
    EXPECT_TRUE(fs::is_empty(scratch / "TEMP1"));
    // is_empty throws on a path that does not exist, so this shows that X is still there after the
    // import and that the extracted file is gone from it.
    EXPECT_TRUE(fs::is_empty(scratch / "FILES" / "UPLOADS" / "X"));
  }
  ASSERT_FALSE(runner->runs.empty());
  const ChildRequest& last = runner->runs.back();
  // One run asks for both description names, and the archive is passed as a full host path because
  // the extractor works in another directory.
  EXPECT_EQ(last.argv, (std::vector<std::string>{"unzip", "-joq", (scratch / "FILES/UPLOADS/allfiles.zip").string(),
                                                 "FILE_ID.DIZ", "DESC.SDI"}));
  EXPECT_EQ(last.working_dir, (scratch / "FILES" / "UPLOADS" / "X").string() + "/");
  // The child gets a limit on file size, which bounds what an archive can unpack onto the disk.
  EXPECT_EQ(last.max_file_bytes, 64 * 1024);
}

// What comes out of an archive is trusted no further than a plain file:
// a FILE_ID.DIZ that is a link gives no description, and an extractor
// that a signal ended is an error (its file may be cut short).
TEST_F(ArchiveBoard, ExtractedLinksAndKilledExtractors) {
  fs::create_directories(scratch / "SECRET");
  write_text(scratch / "SECRET" / "PASSWORDS", "the sysop's secrets\r\nmore");
  ScriptedRun link;
  // The link target is readable and holds text, so an import that followed the link would change
  // the description and fail the checks below.
  link.effect = [this](const ChildRequest& request) {
    fs::create_symlink(scratch / "SECRET" / "PASSWORDS", fs::path(request.working_dir) / "FILE_ID.DIZ");
  };
  runner->script.push_back(link);
  FileEntry entry;
  entry.file_name = "ALLFILES.ZIP";
  entry.description = "as uploaded";
  std::optional<std::string> extended;
  EXPECT_FALSE(import_archive_description(context(), entry, "FILES\\UPLOADS\\allfiles.zip", "FILES\\UPLOADS\\X\\",
                                          &extended));
  EXPECT_EQ(entry.description, "as uploaded");
  EXPECT_FALSE(extended);

  // 128 + 9 is the status a shell gives for a program ended by signal 9. With no effect set, this
  // run leaves no file behind.
  runner->script.push_back(ScriptedRun{128 + 9, nullptr});
  // The scripted run sets no signal flag, so this wrapper adds it. inner holds a copy of the
  // earlier function, since calling platform.children.run from inside would call the wrapper
  // itself without end.
  platform.children.run = [this, inner = platform.children.run](const ChildRequest& request) {
    ChildResult result = inner(request);
    result.signalled = true;
    return result;
  };
  const std::optional<PublishError> killed = import_archive_description(
      context(), entry, "FILES\\UPLOADS\\allfiles.zip", "FILES\\UPLOADS\\X\\", &extended);
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->message, "Archiver unzip was stopped while extracting FILE_ID.DIZ!");
}

// A file of no archiver's type is left as it was given, and nothing runs.
TEST_F(ArchiveBoard, NoArchiverNoExtraction) {
  FileEntry entry;
  entry.file_name = "LIST    .TXT";
  entry.description = "as uploaded";
  std::optional<std::string> extended;
  EXPECT_FALSE(import_archive_description(context(), entry, "FILES\\UPLOADS\\list.txt", "FILES\\UPLOADS\\X\\",
                                          &extended));
  EXPECT_EQ(entry.description, "as uploaded");
  // The type is looked up before a program is started, so TXT, which no slot handles, must leave
  // the runner untouched.
  EXPECT_TRUE(runner->runs.empty());
}

// Without a description file in the archive the entry takes HEADER (58
// characters of it) and the sysop's name (36), today's date as MM/DD/YY;
// the upload is counted and logged in two lines.
TEST_F(ArchiveBoard, UploadEntryFieldByField) {
  BoardPlan layout;
  write_bytes(scratch / "DATA" / "STATUS.DAT", build_status_dat(layout));
  board.status_writable = true;
  // The clock has to be set before the log is created, because the log's name is made from the
  // date. The upload date and time checked below come from this same moment.
  test.clock->now = epoch_of_local(2001, 3, 5, 12, 0, 0);
  write_text(scratch / "LOGS" / sysop_log_name(local_time_of(test.clock->now)), "");
  board.config.sysop_name = std::string(36, 'S') + "TAIL";
  settings.header_text = std::string(58, 'H') + "not in the entry";
  WorkingArchive working = working_archive(std::string(777, 'z'));
  // A list without files is just its header record of 144 bytes, so the new entry will start at
  // offset 144.
  write_bytes(scratch / "DATA" / "UPLOADS.DIR", build_dir_file(BoardDirPlan{}, 1000));

  std::vector<std::string> problems;
  EXPECT_FALSE(upload_archive(context(), settings, working, &problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(read_text(scratch / "FILES" / "UPLOADS" / "ALLFILES.ZIP"), std::string(777, 'z'));
  const std::vector<std::uint8_t> dir = read_bytes(scratch / "DATA" / "UPLOADS.DIR");
  // The header and one entry, 144 bytes each.
  ASSERT_EQ(dir.size(), 2u * 144u);
  const FileEntry entry = decode_file_entry(dir.data() + 144);
  EXPECT_EQ(entry.file_name, "ALLFILES.ZIP");
  EXPECT_EQ(entry.description, std::string(58, 'H'));
  EXPECT_EQ(entry.upload_date, "03/05/01");
  EXPECT_EQ(entry.uploader, std::string(36, 'S'));
  EXPECT_EQ(entry.num_downloads, 0);
  EXPECT_EQ(entry.owner_user, 1);
  EXPECT_EQ(entry.flags, 0);
  EXPECT_EQ(entry.upload_time, static_cast<std::uint32_t>(test.clock->now));
  EXPECT_EQ(entry.num_bytes, 777u);
  // Bytes 136 and 140 lie in the header record: the time of the newest upload, and the number of
  // entries, which went from 0 to 1.
  EXPECT_EQ(read_u32le(dir.data() + 136), static_cast<std::uint32_t>(test.clock->now));
  EXPECT_EQ(read_u32le(dir.data() + 140), 1u);
  // The board's upload counter is the 16-bit value at offset 83, compared with the count the
  // status file was built with.
  EXPECT_EQ(read_u16le(read_bytes(scratch / "DATA" / "STATUS.DAT").data() + 83), layout.upload_count + 1);
  EXPECT_EQ(read_text(scratch / "LOGS" / sysop_log_name(local_time_of(test.clock->now))),
            "# ALLFILES.ZIP " + std::string(58, 'H') + "\r\n    Uploaded on New Uploads\r\n");
  EXPECT_EQ(test.reported->back(), "Upload of ALLFILES.ZIP to New Uploads successful!");
}

// Entries of the archive's name that another node listed meanwhile (or a
// list that already holds it twice) give way to the one new entry: never
// two entries for one archive.
TEST_F(ArchiveBoard, EntriesOfTheNameAreReplacedNotDoubled) {
  BoardPlan layout;
  write_bytes(scratch / "DATA" / "STATUS.DAT", build_status_dat(layout));
  board.status_writable = true;
  BoardDirPlan uploads;
  BoardFilePlan listed;
  listed.name = "ALLFILES.ZIP";
  listed.description = "listed by another node";
  BoardFilePlan other;
  other.name = "OTHER.ZIP";
  // The doubled name stands on both sides of OTHER.ZIP, so removing just the first match, or just
  // neighbouring ones, would leave one behind.
  uploads.files = {listed, other, listed};
  write_bytes(scratch / "DATA" / "UPLOADS.DIR", build_dir_file(uploads, 1000));
  WorkingArchive working = working_archive("zip");

  std::vector<std::string> problems;
  EXPECT_FALSE(upload_archive(context(), settings, working, &problems));
  const std::vector<std::uint8_t> dir = read_bytes(scratch / "DATA" / "UPLOADS.DIR");
  // Three entries less the two of this name plus the new one make two.
  EXPECT_EQ(read_u32le(dir.data() + 140), 2u);
  EXPECT_EQ(decode_file_entry(dir.data() + 144).file_name, "ALLFILES.ZIP");
  // Three bytes is the size of the new archive "zip", which shows that this is the fresh entry. It
  // takes the first place behind the header, and OTHER.ZIP follows at 288, twice 144.
  EXPECT_EQ(decode_file_entry(dir.data() + 144).num_bytes, 3u);
  EXPECT_EQ(decode_file_entry(dir.data() + 288).file_name, "OTHER   .ZIP");
  // Two entries gave way, but the counter still rises by one, as for any single upload.
  EXPECT_EQ(read_u16le(read_bytes(scratch / "DATA" / "STATUS.DAT").data() + 83), layout.upload_count + 1);
}

}  // namespace
