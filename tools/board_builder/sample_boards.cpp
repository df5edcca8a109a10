// Ready-made boards: a generated one of any size for the benchmarks and a
// small friendly one for the demo.
#include <chrono>
#include <cstdio>

#include "board_builder/board_builder.h"
#include "platform/clock.h"

namespace {

std::int64_t wall_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch()).count();
}

// Local date as MM/DD/YY. The remainders hold each part to two digits, so the text is 8 characters
// and fits the 9-byte date field with its zero.
std::string date_text(std::int64_t when) {
  const LocalTime t = local_time_of(when);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", t.month % 100, t.day % 100, t.year % 100);
  return text;
}

// Fills digits from the right over a row of zeros: 37 at width 4 gives "0011". A value too large
// loses its high digits without notice (36^4 gives "0000"), so callers must choose a sufficient
// width.
std::string base36(long value, int width) {
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0 && value > 0; --i) {
    text[static_cast<std::size_t>(i)] = digits[value % 36];
    value /= 36;
  }
  return text;
}

// Sets the entry's time, its date text and the time on disk from one moment, so the three agree.
// It works on its own copy and returns that.
BoardFilePlan dated(BoardFilePlan file, std::int64_t when) {
  file.upload_time = static_cast<std::uint32_t>(when);
  file.upload_date = date_text(when);
  file.disk_mtime = when;
  return file;
}

}  // namespace

// Builds just the plan; build_board does the writing. Names, sizes and texts follow from the
// file's index, so equal arguments give equal boards except for the dates, which count back from
// now.
BoardPlan generated_board(int dirs, long files, bool files_on_disk) {
  static const char* const kWords[] = {"TOOL", "GAME", "UTIL", "TERM", "EDIT", "ZIPR", "DOOR", "FONT",
                                       "PICS", "TEXT", "NEWS", "MODM", "DISK", "WWIV", "NET", "MISC"};
  static const char* const kExtensions[] = {"ZIP", "ARJ", "LZH", "EXE", "TXT"};
  static const char* const kSubjects[] = {"file manager", "terminal program", "space game", "text editor",
                                          "door for WWIV", "disk utility", "font pack", "picture viewer"};
  BoardPlan layout;
  if (dirs < 1) dirs = 1;
  const std::int64_t now = wall_now();

  BoardDirPlan sysop;
  sysop.dir_name = "Sysop Directory";
  sysop.base_name = "SYSOP";
  sysop.dsl = 255;
  layout.dirs.push_back(sysop);
  for (int d = 1; d < dirs; ++d) {
    BoardDirPlan dir;
    char name[48];
    std::snprintf(name, sizeof name, "File Area %d", d);
    dir.dir_name = d == 1 ? "New Uploads" : name;
    // "DIR" and five digits make 8 characters, the most a base name field holds: directory 2 is
    // DIR00002.
    dir.base_name = d == 1 ? "UPLOADS" : "DIR" + base36(d, 5);
    // Directories 7, 14, 21 and so on get a higher dsl, so the board has areas of differing access
    // levels.
    dir.dsl = static_cast<std::uint8_t>(d % 7 == 0 ? 100 : 10);
    layout.dirs.push_back(dir);
  }
  // The upload directory stands on a CD-ROM so a benchmark run lists
  // everything but starts no archiver.
  const std::size_t upload = layout.dirs.size() > 1 ? 1 : 0;
  layout.dirs[upload].mask = 0x0040;
  // Kept between 64 and 65535 so the 16-bit cast cannot wrap: 10 directories give 64, 500 give
  // 500.
  layout.max_dirs = static_cast<std::uint16_t>(dirs < 64 ? 64 : dirs > 65535 ? 65535 : dirs);

  // The sysop directory stays empty unless it is the only one. That leaves spread at 1 or more,
  // which the remainder in the loop below relies on.
  const std::size_t first = layout.dirs.size() > 1 ? 1 : 0;
  const std::size_t spread = layout.dirs.size() - first;
  // Four base-36 digits tell 1,679,616 files apart. Beyond that the word is dropped and all eight
  // characters count, so names stay distinct.
  const bool short_names = files <= 36L * 36 * 36 * 36;
  for (long i = 0; i < files; ++i) {
    BoardFilePlan file;
    const std::size_t k = static_cast<std::size_t>(i);
    // File 0 is TOOL0000.ZIP, file 1 GAME0001.ARJ and file 14 NET000E.TXT.
    file.name = (short_names ? kWords[k % 16] + base36(i, 4) : base36(i, 8)) + "." + kExtensions[k % 5];
    // Multiplying by a large constant scatters the sizes between 100 and 4,000,099 bytes without a
    // random generator; file 1 gets 104,829.
    file.num_bytes = static_cast<std::uint32_t>((k * 104729u) % 4000000u + 100u);
    file.description = std::string("A ") + kSubjects[k % 8] + ", release " + std::to_string(i % 97 + 1);
    // Every tenth file has 32768 downloads or more, which a signed 16-bit reading would turn
    // negative; file 10 gets 33138. The top value, 62767, still fits the field. The others stay
    // below 500.
    file.num_downloads = static_cast<std::uint16_t>(i % 10 == 0 ? 32768 + (k * 37) % 30000 : (k * 13) % 500);
    file.uploader = i % 3 == 0 ? "THE SYSOP" : "USER #" + std::to_string(i % 300 + 2);
    // Files 1, 4, 7 and so on carry extended text. CR LF stands between its lines and not after
    // the last.
    if (i % 3 == 1) {
      const long lines = 2 + i % 3;
      for (long l = 0; l < lines; ++l) {
        if (l > 0) file.extended += "\r\n";
        file.extended += "Line " + std::to_string(l + 1) + " of the notes about this " + kSubjects[(k + l) % 8];
      }
    }
    // Mostly old uploads over five years, one in twenty within the last month.
    const std::int64_t age = i % 20 == 0 ? (static_cast<std::int64_t>(k) * 7919) % (28 * 86400)
                                         : (static_cast<std::int64_t>(k) * 7919) % (5 * 365 * 86400);
    // Ages step by 7919 seconds a file before they wrap: file 1 is a little over two hours old,
    // file 20 just under two days. Uploads reach back the full five years only on boards of about
    // 19,900 files or more.
    file = dated(file, now - age);
    // When false, the entries still list their full sizes, but no file is written for them.
    file.on_disk = files_on_disk;
    // Deals the files out in turn: with 10 directories nine take files, so files 0 and 9 both go
    // to UPLOADS. `file` is moved from here and must not be read afterwards.
    layout.dirs[first + k % spread].files.push_back(std::move(file));
  }
  // UPLDDIR is taken from the directory that got the mask above, so the two cannot drift apart,
  // even on a board with a single directory.
  layout.ini_text =
      "[PALIX-1]\n"
      "FILENAME=ALLFILES\n"
      "ARCNAME=ALLFILES\n"
      "UPLDDIR=" + layout.dirs[upload].base_name + "\n"
      "EXTENDED=2\n"
      "TOPTEN=Y\n"
      "DSL=255\n";
  return layout;
}

BoardPlan demo_board() {
  const std::int64_t now = wall_now();
  const std::int64_t day = 86400;
  BoardPlan layout;
  layout.system_name = "THE FILE CELLAR";
  layout.system_phone = "919-555-1212";
  layout.sysop_name = "THE SYSOP";

  // Ages count from the one `now` above, with an hour added: an age of 1 day means 25 hours ago.
  // Without the last argument the entry has no extended text.
  auto file = [&](const char* name, std::uint32_t size, const char* description, std::int64_t age_days,
                  std::uint16_t downloads, const char* extended = "") {
    BoardFilePlan f;
    f.name = name;
    f.num_bytes = size;
    f.description = description;
    f.num_downloads = downloads;
    f.extended = extended;
    return dated(f, now - age_days * day - 3600);
  };
  auto dir = [](const char* name, const char* base, std::uint8_t dsl, std::uint16_t mask = 0) {
    BoardDirPlan d;
    d.dir_name = name;
    d.base_name = base;
    d.dsl = dsl;
    d.mask = mask;
    return d;
  };

  BoardDirPlan sysop = dir("Sysop", "SYSOP", 255);
  sysop.files = {file("USERLIST.TXT", 4210, "Current user list", 3, 0)};

  BoardDirPlan uploads = dir("New Uploads", "UPLOADS", 10);
  uploads.files = {
      file("PKZ204G.EXE", 202574, "PKZIP 2.04g - the standard archiver", 2, 812,
           "Compress, extract and test ZIP archives.\r\nIncludes PKUNZIP and ZIP2EXE."),
      file("QMODEM50.ZIP", 540233, "Qmodem Pro 5.0 terminal program", 5, 95),
      file("TELIX322.ZIP", 388120, "Telix 3.22 communications program", 40, 1204),
  };

  BoardDirPlan utils = dir("Utilities", "UTILS", 10);
  utils.files = {
      file("4DOS60.ZIP", 612004, "4DOS 6.0 command interpreter", 90, 3310,
           "Replaces COMMAND.COM with aliases, history,\r\nfile descriptions and batch extensions.\r\nShareware."),
      file("LIST90.ZIP", 91650, "LIST 9.0 file viewer by Vernon Buerg", 120, 40211),
      file("SCAN112.ZIP", 240310, "Virus scanner, version 112", 10, 560),
      file("DSZ0920.ZIP", 120512, "DSZ Zmodem protocol driver", 200, 33000,
           "The protocol driver most boards use for\r\nZmodem uploads and downloads."),
  };

  BoardDirPlan games = dir("Games", "GAMES", 10);
  games.files = {
      file("DOOM19S.ZIP", 2394914, "DOOM v1.9 shareware episode", 300, 65000,
           "Knee-deep in the dead.\r\nNine levels of the shareware episode.\r\nNeeds a 386 and 4 MB of memory."),
      file("TRADEWAR.ZIP", 301200, "Trade Wars 2002 door game", 15, 720),
      file("LORD301.ZIP", 401155, "Legend of the Red Dragon 3.01", 1, 43),
      file("SOLAR10.ZIP", 81233, "Solar Realms Elite", 60, 205),
  };

  BoardDirPlan comm = dir("Communications", "COMM", 10);
  comm.files = {
      file("FDEL220.ZIP", 645000, "FrontDoor mailer 2.20", 25, 131),
      file("BNU170.ZIP", 48200, "BNU FOSSIL driver 1.70", 400, 2011,
           "A FOSSIL driver for door programs."),
      file("WWIV431.ZIP", 1021330, "WWIV 4.31 BBS software", 6, 77),
  };

  BoardDirPlan text = dir("Text Files CD-ROM", "TEXTCD", 20, 0x0040);
  // Replaces the default path, so these files go under CDROM/TEXT in the board's root.
  text.path = "CDROM\\TEXT\\";
  text.files = {
      file("NETIQ.TXT", 18233, "Network etiquette for new users", 700, 12),
      file("MODEMFAQ.TXT", 55120, "Modem questions and answers", 500, 431),
      file("HAYES.TXT", 22004, "The Hayes AT command set", 800, 890),
      file("BBSLIST.TXT", 9400, "Local BBS list for the 919 area", 4, 61),
  };

  // The order counts: the conferences below name directories by their position here, so inserting
  // or moving one means renumbering them. The list copies the plans, so later changes to `sysop`
  // or `uploads` would not reach the layout.
  layout.dirs = {sysop, uploads, utils, games, comm, text};
  // Directory 0, the sysop's, belongs to both conferences. A also holds uploads, utilities and the
  // CD-ROM texts; B holds games and communications.
  layout.conferences = {{'A', "General Files", {0, 1, 2, 5}}, {'B', "Programs and Games", {0, 3, 4}}};
  // UPLDDIR must match the base name UPLOADS given above, and CONFS=AB the two conference letters.
  // build_board turns the bare line ends into CR LF.
  layout.ini_text =
      "[WWIV]\n"
      "SYSTEMNAME=THE FILE CELLAR\n"
      "\n"
      "[PALIX-1]\n"
      "FILENAME=ALLFILES\n"
      "ARCNAME=ALLFILES\n"
      "UPLDDIR=UPLOADS\n"
      "EXTENDED=3\n"
      "TOPTEN=Y\n"
      "DOSDATE=N\n"
      "INCLUDESYS=N\n"
      "DSL=255\n"
      "NETINFO=WWIVnet @1234 - call us at 919-555-1212\n"
      "HEADER=All files on The File Cellar\n"
      "CONFS=*\n"
      "\n"
      "[PALIX-2]\n"
      "FILENAME=CONFLIST\n"
      "ARCNAME=CONFLIST\n"
      "UPLDDIR=UPLOADS\n"
      "EXTENDED=1\n"
      "TOPTEN=N\n"
      "CONFS=AB\n";
  return layout;
}
