// Command templates cut into words and filled in, the archiver an archive's
// extension picks, and a run through the recording runner.
#include "archive/archiver_command.h"

#include <gtest/gtest.h>

#include "support/fake_runner.h"
#include "support/test_platform.h"

namespace {

using Words = std::vector<std::string>;

TEST(CommandTemplate, CutIntoWordsThenFilledIn) {
  CommandValues values;
  values[0] = {"C:\\FILES\\LIST.ZIP"};
  values[1] = {"C:\\TEMP\\LIST.BBS"};
  CommandValues blanks;
  blanks[0] = {"/srv/my board/LIST.ZIP"};
  blanks[1] = {"/tmp/a b; rm -rf x", "$HOME"};
  struct Case {
    const char* command_template;
    const CommandValues* values;
    Words argv;
  };
  const std::vector<Case> cases = {
      {"PKZIP -a %1 %2", &values, {"PKZIP", "-a", "C:\\FILES\\LIST.ZIP", "C:\\TEMP\\LIST.BBS"}},
      // A value with blanks or shell signs is one argument; a list is one argument per value.
      {"zip -jq %1 %2", &blanks, {"zip", "-jq", "/srv/my board/LIST.ZIP", "/tmp/a b; rm -rf x", "$HOME"}},
      // Inside a longer word the values go in joined by a blank, still one word.
      {"arj a -y%1 x%2", &blanks, {"arj", "a", "-y/srv/my board/LIST.ZIP", "x/tmp/a b; rm -rf x $HOME"}},
      // %3..%5 have no values here: alone they give no argument, in a word nothing.
      {"zip %1 %3 -x%4%5", &values, {"zip", "C:\\FILES\\LIST.ZIP", "-x"}},
      // %9 and a doubled % vanish whole; a % that ends a word is dropped.
      {"zip %9a %%b c% %1", &values, {"zip", "a", "b", "c", "C:\\FILES\\LIST.ZIP"}},
      // Every blank ends a word: two blanks give an empty argument.
      {"PKZIP  -a %1", &values, {"PKZIP", "", "-a", "C:\\FILES\\LIST.ZIP"}},
      {"", &values, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_template);
    EXPECT_EQ(expand_command_template(c.command_template, *c.values), c.argv);
  }
}

Archivers board_archivers() {
  Archivers archivers;
  archivers[0] = {"ZIP", "zip -jq %1 %2", "unzip -joq %1 %2", ""};
  archivers[1] = {"ARJ", "arj a %1 %2", "arj e %1 %2", "arj t %1"};
  archivers[2] = {"LZH", "", "", ""};
  return archivers;
}

TEST(ArchiverCommand, TheArchiveExtensionPicksTheArchiverAndItsTemplate) {
  const Archivers archivers = board_archivers();
  struct Case {
    const char* path;
    CommandKind kind;
    Words argv;
  };
  const std::vector<Case> cases = {
      {"C:\\FILES\\LIST.ZIP", CommandKind::add, {"zip", "-jq", "ARG", "F1", "F2"}},
      {"files/list.arj", CommandKind::extract, {"arj", "e", "ARG", "F1", "F2"}},  // case ignored
      {"LIST.ARJ", CommandKind::third, {"arj", "t", "ARG"}},
      {"LIST.LZH", CommandKind::add, {}},           // an empty template
      {"LIST.TXT", CommandKind::add, {}},           // no archiver
      {"C:\\FILES.ZIP\\LIST", CommandKind::add, {}},  // no dot in the last component
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(build_archiver_command(archivers, c.path, "ARG", c.kind, {"F1", "F2"}), c.argv);
  }
}

TEST(ArchiverCommand, SectionKeysReplaceTheFirstArchiversCommands) {
  TestPlatform test = make_test_platform();
  Board board;
  board.config.archivers = board_archivers().slots;
  board.config.archivers[0].add_command = "PKZIP -a %1 %2";
  ListSettings settings;
  settings.archive_command = "zip -jq %1 %2";
  Archivers archivers = archivers_for_run(*test.platform, board, settings);
  EXPECT_EQ(archivers[0].add_command, "zip -jq %1 %2");
  EXPECT_EQ(archivers[0].extract_command, "unzip -joq %1 %2");
  settings.unarchive_command = "7z e %1";
  archivers = archivers_for_run(*test.platform, board, settings);
  EXPECT_EQ(archivers[0].extract_command, "7z e %1");
  EXPECT_EQ(archivers[1].add_command, "arj a %1 %2");
}

// WWIV 5's templates name the node's directories and number; a 4.2x
// board's templates never did, and keep today's reading.
TEST(ArchiverCommand, NodePlaceholdersOnWwiv5Boards) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  Board board;
  board.instance_number = 7;
  board.instance.temp_dir = "e/7/temp/";
  board.config.log_dir = "gfiles/";
  board.config.archivers[0] = {"ZIP", "zip -j %1 %2", "unzip -o -j -C %1 %2 -d %I", ""};
  const std::string root = scratch.path().string() + "/";

  board.config.layout = layout_for(BoardGeneration::wwiv5_json, "config.json");
  Archivers archivers = archivers_for_run(*test.platform, board, ListSettings{});
  EXPECT_TRUE(archivers.node.known);
  EXPECT_EQ(archivers.node.temp_dir, root + "e/7/temp/");
  EXPECT_EQ(archivers.node.batch_dir, root + "e/7/temp/");  // none of its own: the temp dir
  EXPECT_EQ(archivers.node.comment_file, root + "gfiles/comment.txt");
  EXPECT_EQ(archivers.node.number, "7");
  board.instance.batch_dir = "e/7/batch/";
  archivers = archivers_for_run(*test.platform, board, ListSettings{});
  EXPECT_EQ(archivers.node.batch_dir, root + "e/7/batch/");

  CommandValues values = command_values_for(archivers);
  values[0] = {"/srv/my bbs/x.zip"};
  values[1] = {"FILE_ID.DIZ"};
  struct Case {
    const char* command_template;
    Words argv;
  };
  const std::vector<Case> cases = {
      {"unzip -o %1 %2 -d %I", {"unzip", "-o", "/srv/my bbs/x.zip", "FILE_ID.DIZ", "-d", root + "e/7/temp/"}},
      {"arc %B %k node%N.log", {"arc", root + "e/7/batch/", root + "gfiles/comment.txt", "node7.log"}},
      {"zip -z %1 <%i%%", {"zip", "-z", "/srv/my bbs/x.zip", "<" + root + "e/7/temp/%"}},
      // A caller's own letters mean nothing without a caller.
      {"sz %U %1", {"sz", "", "/srv/my bbs/x.zip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_template);
    EXPECT_EQ(expand_command_template(c.command_template, values), c.argv);
  }
  EXPECT_EQ(build_archiver_command(archivers, "x.zip", "ARG", CommandKind::extract, {"F"}),
            (Words{"unzip", "-o", "-j", "-C", "ARG", "F", "-d", root + "e/7/temp/"}));

  board.config.layout = layout_for(BoardGeneration::wwiv42, "CONFIG.DAT");
  archivers = archivers_for_run(*test.platform, board, ListSettings{});
  EXPECT_FALSE(archivers.node.known);
  EXPECT_EQ(expand_command_template("arc %I %N %% %1", command_values_for(archivers)),
            (Words{"arc", "", "", ""}));
}

// The program is looked up before it runs; one that is not found is said
// by name, a failing one with its status and first line of output.
TEST(ArchiverRun, LookupStatusAndCapture) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  std::filesystem::create_directory(scratch / "TEMP1");
  auto fake = install_fake_runner(*test.platform);
  fake->missing = {"PKZIP"};

  ArchiverRun missing = run_archiver(*test.platform, {"PKZIP", "-a", "X.ZIP"}, "", "TEMP1\\");
  EXPECT_EQ(missing.outcome, ChildOutcome::not_found);
  EXPECT_TRUE(fake->runs.empty());
  EXPECT_EQ(archiver_failure_message(missing), "Archiver program PKZIP not found!");
  EXPECT_EQ(archiver_failure_message(run_archiver(*test.platform, {}, "", "TEMP1\\")),
            "No archiver command for the list archive!");

  ScriptedRun failing;
  failing.exit_status = 12;
  failing.effect = [](const ChildRequest& request) {
    write_text(request.capture_path, "\n  \nzip error: Nothing to do!\nmore\n");
  };
  fake->script.push_back(failing);
  const ArchiverRun run = run_archiver(*test.platform, {"zip", "-jq", "X.ZIP"}, "", "TEMP1\\");
  ASSERT_EQ(fake->runs.size(), 1u);
  EXPECT_EQ(fake->runs[0].argv, (Words{"zip", "-jq", "X.ZIP"}));
  EXPECT_EQ(fake->runs[0].program, "/fake/bin/zip");
  EXPECT_EQ(fake->runs[0].capture_path, (scratch / "TEMP1" / "PKZIP.TMP").string());
  EXPECT_FALSE(run.succeeded());
  EXPECT_EQ(run.first_output, "zip error: Nothing to do!");
  EXPECT_EQ(archiver_failure_message(run), "Archiver zip failed with exit status 12!");
  EXPECT_FALSE(std::filesystem::exists(scratch / "TEMP1" / "PKZIP.TMP"));
}

}  // namespace
