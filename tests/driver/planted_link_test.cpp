// Links planted where the real program makes its files, and an archive
// whose FILE_ID.DIZ is a link or a bomb. The board unpacks callers' uploads
// in the nodes' temporary directories, so a caller can leave a symbolic
// link at any name there: the listing, its .OLD copy, FILE_ID.DIZ,
// DESC.SDI, the archiver's capture file, an export or its temporary name
// (EXPORTDIR defaults to the temporary directory). The upload directory,
// where callers' files land, holds the run's working archive and working
// directory, and the data directory its journal. Whatever is planted, the
// file the link points at stays as it was, nothing is made outside the
// board, and the run either publishes with files of its own or fails and
// says so.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "board/file_list.h"
#include "board/record_io.h"
#include "driver_board.h"

using namespace driver_test;
namespace fs = std::filesystem;

namespace {

const char* kVictimText = "VICTIM FILE: no one may write or publish this line\r\nits second line\r\n";

const char* kExportsIni =
    "[PALIX-1]\n"
    "FILENAME=ALLFILES\n"
    "ARCNAME=ALLFILES\n"
    "UPLDDIR=UPLOADS\n"
    "TOPTEN=N\n"
    "EXPORTS=HTML, TXT, JSON\n";

struct Outcome {
  int status = -1;
  std::string output;
};

// The binary in the board's main directory as node 1, headless.
Outcome run_node_one(const fs::path& root) {
  const fs::path out = root.parent_path() / "output.txt";
  const std::string command = "cd '" + root.string() + "' && env -u PALIX_DRIVES WWIV_INSTANCE=1 timeout 60 '" +
                              std::string(PALIX_BINARY) + "' 1 </dev/null >'" + out.string() + "' 2>&1";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out)};
}

std::vector<FileEntry> entries_of(const fs::path& dir_file) {
  std::vector<FileEntry> entries;
  const std::vector<std::uint8_t> dir = read_bytes(dir_file);
  if (dir.size() < 144) return entries;
  const std::uint32_t count = read_u32le(dir.data() + 140);
  for (std::uint32_t k = 1; k <= count && (k + 1) * 144 <= dir.size(); ++k) {
    entries.push_back(decode_file_entry(dir.data() + 144 * k));
  }
  return entries;
}

// Every member of a zip, one after the other (empty when it is no zip).
std::string archive_text(const fs::path& archive) {
  if (!fs::exists(archive)) return "";
  const fs::path out = archive.parent_path().parent_path().parent_path() / "members.out";
  const std::string command = "unzip -p '" + archive.string() + "' >'" + out.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return "";
  std::string text = read_text(out);
  fs::remove(out);
  return text;
}

struct Scene {
  ScratchDir scratch;
  fs::path root = scratch / "board";
  fs::path outside = scratch / "outside";
  fs::path victim = outside / "victim.txt";
  fs::path dangling = outside / "made-through-a-link";

  explicit Scene(const std::string& ini) {
    BoardPlan layout = small_board(std::time(nullptr));
    layout.ini_text = ini;
    std::string error;
    EXPECT_TRUE(build_board(root, layout, &error)) << error;
    fs::create_directories(outside);
    write_text(victim, kVictimText);
  }

  // What a run must leave, whatever it found planted.
  void expect_nothing_followed(const Outcome& run) const {
    const std::string victim_now = read_text(victim);
    EXPECT_TRUE(victim_now == kVictimText) << "the link's target was written (" << victim_now.size() << " bytes now)";
    EXPECT_FALSE(fs::exists(dangling)) << "a file was made outside the board through a link";
    std::vector<std::string> outside_names;
    for (const auto& item : fs::directory_iterator(outside)) outside_names.push_back(item.path().filename());
    EXPECT_EQ(outside_names, std::vector<std::string>{"victim.txt"});
    const std::string secret = "VICTIM FILE";
    const fs::path archive = root / "FILES" / "UPLOADS" / "ALLFILES.ZIP";
    for (const fs::path& file : {root / "DATA" / "UPLOADS.DIR", root / "DATA" / "UPLOADS.EXT", log_path(root, std::time(nullptr))}) {
      if (fs::exists(file)) {
        EXPECT_EQ(read_text(file).find(secret), std::string::npos) << file << " holds the link's target";
      }
    }
    EXPECT_EQ(archive_text(archive).find(secret), std::string::npos) << "the list archive holds the link's target";
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << "\n" << run.output;
    if (run.status == 0) {
      int published = 0;
      for (const FileEntry& entry : entries_of(root / "DATA" / "UPLOADS.DIR")) {
        if (entry.file_name != "ALLFILES.ZIP") continue;
        ++published;
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(archive))) << "exit 0, and no list archive";
        EXPECT_EQ(entry.num_bytes, fs::file_size(archive));
      }
      EXPECT_EQ(published, 1) << "exit 0 must mean the archive is published\n" << run.output;
    } else {
      EXPECT_NE(run.output.find_first_not_of(" \r\n"), std::string::npos) << "exit 1 without a reason";
      EXPECT_EQ(run.output.find("successful!"), std::string::npos) << "exit 1 after saying it published";
    }
  }
};

TEST(PlantedLinks, NoLinkAtAFileOfTheRunIsFollowed) {
  struct Plant {
    const char* dir;
    const char* name;
    bool stale_listing;  // a listing of an earlier run left beside the link
    bool failing_archiver = false;  // the archiver fails: its captured output is logged
    bool top_ten = false;           // the top ten's summary is read and written
  };
  const Plant plants[] = {
      {"TEMP1", "ALLFILES.BBS", false},       {"TEMP1", "ALLFILES.BBS.OLD", false},
      {"TEMP1", "ALLFILES.BBS.OLD", true},    {"TEMP1", "FILE_ID.DIZ", false},
      {"TEMP1", "DESC.SDI", false},           {"TEMP1", "PKZIP.TMP", false},
      {"TEMP1", ".ALLFILES.html.tmp", false}, {"TEMP1", ".ALLFILES.txt.tmp", false},
      {"TEMP1", ".ALLFILES.json.tmp", false}, {"TEMP1", "ALLFILES.html", false},
      {"TEMP1", "ALLFILES.txt", false},       {"TEMP1", "ALLFILES.json", false},
      {"TEMP1", "PKZIP.TMP", false, true},    {"FILES/UPLOADS", "~PLX001.ZIP", false},
      // The run's working directory beside the list archive, and its journal.
      {"FILES/UPLOADS", "~PALIX.WORK", false},     {"DATA", "PALIX.JNL", false},
      {"TEMP1", "PALIXTOP.DAT", false, false, true},
  };
  for (const Plant& plant : plants) {
    for (const bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(plant.dir) + "/" + plant.name + (dangling ? " -> a missing file" : " -> a victim") +
                   (plant.stale_listing ? ", beside an old listing" : "") +
                   (plant.failing_archiver ? ", the archiver failing" : ""));
      std::string ini = std::string(kExportsIni) + (plant.failing_archiver ? "ARCHIVE=false %1 %2\n" : "");
      if (plant.top_ten) ini.replace(ini.find("TOPTEN=N"), 8, "TOPTEN=Y");
      Scene scene(ini);
      const fs::path at = scene.root / plant.dir / plant.name;
      fs::create_symlink(dangling ? scene.dangling : scene.victim, at);
      if (plant.stale_listing) write_text(scene.root / "TEMP1" / "ALLFILES.BBS", "an earlier listing\r\n");
      const Outcome run = run_node_one(scene.root);
      scene.expect_nothing_followed(run);
      if (run.status == 0) {
        for (const char* name : {"ALLFILES.html", "ALLFILES.txt", "ALLFILES.json"}) {
          const fs::path exported = scene.root / "TEMP1" / name;
          EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(exported))) << name << " is not a file of the run's own";
        }
      }
    }
  }
}

// An archive whose FILE_ID.DIZ is a symbolic link: unzip makes the link in
// the temporary directory, and its target's text must not become the
// entry's description. The board's archiver is stood in for by a script
// that adds FILE_ID.DIZ as a link (zip --symlinks).
TEST(PlantedLinks, DescriptionFileThatIsALinkIsNotPublished) {
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "FILE_ID.DIZ -> a missing file" : "FILE_ID.DIZ -> a victim");
    ScratchDir holder;
    const fs::path adder = holder / "add-with-linked-diz";
    Scene scene(std::string(kExportsIni) + "ARCHIVE=" + adder.string() + " %1 %2\n");
    const fs::path links = holder / "links";
    fs::create_directories(links);
    fs::create_symlink(dangling ? scene.dangling : scene.victim, links / "FILE_ID.DIZ");
    write_text(adder,
               "#!/bin/sh\n"
               "case \"$2\" in\n"
               "  *FILE_ID.DIZ) cd '" + links.string() + "' && exec zip -q --symlinks \"$1\" FILE_ID.DIZ ;;\n"
               "  *) exec zip -jq \"$1\" \"$2\" ;;\n"
               "esac\n");
    fs::permissions(adder, fs::perms::owner_all);
    const Outcome run = run_node_one(scene.root);
    scene.expect_nothing_followed(run);
    for (const FileEntry& entry : entries_of(scene.root / "DATA" / "UPLOADS.DIR")) {
      if (entry.file_name == "ALLFILES.ZIP") {
        EXPECT_EQ(entry.description.find("VICTIM"), std::string::npos);
      }
    }
  }
}

// A FILE_ID.DIZ that unpacks to 40 MiB out of a few kilobytes of archive:
// only its first 2,560 bytes are ever read, so the extraction must not be
// let to fill the disk with the rest. The board's extract command is stood
// in for by unzip followed by a note of how large the extracted file came out.
TEST(PlantedLinks, DescriptionFileBombIsNotExtractedWhole) {
  ScratchDir holder;
  const fs::path adder = holder / "add-bomb";
  const fs::path extractor = holder / "extract-and-measure";
  const fs::path sizes = holder / "extracted-sizes";
  const fs::path work = holder / "bomb";
  fs::create_directories(work);
  write_text(adder,
             "#!/bin/sh\n"
             "case \"$2\" in\n"
             "  *FILE_ID.DIZ) cd '" + work.string() + "' && { printf 'Bomb line\\r\\n'; head -c 41943040 /dev/zero | tr '\\0' A; }"
             " >FILE_ID.DIZ && zip -q \"$1\" FILE_ID.DIZ; rc=$?; rm -f FILE_ID.DIZ; exit $rc ;;\n"
             "  *) exec zip -jq \"$1\" \"$2\" ;;\n"
             "esac\n");
  write_text(extractor,
             "#!/bin/sh\n"
             "unzip -joq \"$@\"\n"
             "rc=$?\n"
             "for f in FILE_ID.DIZ DESC.SDI; do [ -f \"$f\" ] && stat -c %s \"$f\" >>'" + sizes.string() + "'; done\n"
             "exit $rc\n");
  fs::permissions(adder, fs::perms::owner_all);
  fs::permissions(extractor, fs::perms::owner_all);
  Scene scene(std::string(kExportsIni) + "ARCHIVE=" + adder.string() + " %1 %2\nUNARCHIVE=" + extractor.string() +
              " %1 %2\n");
  const Outcome run = run_node_one(scene.root);
  scene.expect_nothing_followed(run);
  ASSERT_TRUE(fs::exists(sizes)) << "the extract command never ran\n" << run.output;
  std::istringstream measured(read_text(sizes));
  for (std::uintmax_t size = 0; measured >> size;) {
    EXPECT_LE(size, 4u << 20) << "the description file was extracted whole";
  }
}

}  // namespace
