// The keys of one listing section, read in a fixed order so that the first
// bad name is the one reported. Numbers are read the way the board's 16-bit
// programs read them, so a value keeps meaning what it meant there.
#include "settings/list_settings.h"

#include <cstddef>

#include "board/shared_file.h"
#include "board/sysop_log.h"
#include "screen/status_screen.h"

namespace {

constexpr std::size_t kBaseNameLimit = 8;   // DOS base name of the listing and the archive
constexpr std::size_t kDirNameLimit = 8;    // base_name field of DIRS.DAT
constexpr std::size_t kTextLimit = 80;      // NETINFO, HEADER
constexpr std::size_t kConfsLimit = 20;     // CONFS

std::optional<std::string> get(const IniTables& section, const char* key) {
  return ini_get(section, key, -1, nullptr);
}

std::string bounded(std::string text, std::size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

bool first_is(const std::optional<std::string>& value, char upper) {
  if (!value || value->empty()) return false;
  const char c = value->front();
  return c == upper || c == static_cast<char>(upper - 'A' + 'a');
}

}  // namespace

static bool is_number_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Kept modulo 2^16 while reading, so a value of any length gives the low
// 16 bits of its number.
std::int16_t read_number(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && is_number_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t number = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = (number * 10u + static_cast<std::uint32_t>(text[i] - '0')) & 0xFFFFu;
  }
  if (negative) number = (0x10000u - number) & 0xFFFFu;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
}

namespace {

std::int16_t number_in_range(const std::optional<std::string>& value, std::int16_t low, std::int16_t high,
                             std::int16_t fallback) {
  if (!value) return fallback;
  const std::int16_t number = read_number(*value);
  return (number < low || number > high) ? fallback : number;
}

// A note about a key that the run survives: shown and logged, the key ignored.
void note(Platform& platform, const Board& board, std::string message) {
  write_sysop_log(platform, board.config, message);
  show_error(platform.screen, message);
}

std::string upper_text(std::string text) {
  for (char& c : text) c = upper_ascii(c);
  return text;
}

// EXPORTS: names separated by commas or blanks, case ignored.
void read_exports(Platform& platform, const Board& board, const std::string& value, ListSettings& settings) {
  std::size_t at = 0;
  while (at < value.size()) {
    const std::size_t end = value.find_first_of(", \t", at);
    const std::string name = upper_text(value.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? value.size() : end + 1;
    if (name.empty()) continue;
    if (name == "HTML") {
      settings.export_html = true;
    } else if (name == "TXT") {
      settings.export_txt = true;
    } else if (name == "JSON") {
      settings.export_json = true;
    } else if (name == "SITE") {
      settings.export_site = true;
    } else if (name == "ATOM") {
      settings.export_atom = true;
    } else if (name == "FILESBBS") {
      settings.export_files_bbs = true;
    } else {
      note(platform, board, "Unknown export \"" + name + "\" in WWIV.INI!");
    }
  }
}

std::string with_separator(std::string dir) {
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += dir.find('/') != std::string::npos ? '/' : '\\';
  return dir;
}

// Only a web address or a path on the same site becomes a link: anything
// else (a javascript: or data: address) would run in the reader's browser.
bool is_link_base(const std::string& url) {
  const std::string upper = upper_text(url.substr(0, 8));
  return upper.starts_with("HTTP://") || upper.starts_with("HTTPS://") || (!url.empty() && url[0] == '/');
}

// The first archiver's extension from CONFIG.DAT: name characters only, so
// a damaged record is blamed on itself rather than on ARCNAME.
bool is_valid_extension(const std::string& extension) {
  return extension.find('.') == std::string::npos && is_valid_file_name("A." + extension) == 1;
}

SettingsError invalid(const char* key, const std::string& name) {
  return SettingsError{std::string("Invalid ") + key + " \"" + name + "\" in WWIV.INI!"};
}

}  // namespace

int is_valid_file_name(const std::string& name) {
  if (!name.empty()) {
    const char first = name.front();
    if (first == '-' || first == ' ' || first == '.' || first == '@') return 0;
  }
  for (const char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Control characters and the wildcards are never part of a DOS name;
    // an archiver would expand `*` and `?` itself.
    if (byte > 0x7E || byte < 0x20) return 0;
    switch (byte) {
      case '*': case '?':
      case ' ': case '/': case '\\': case ':': case '>': case '<': case '|':
      case '+': case ',': case ';': case '^': case '"': case '\'':
        return 0;
      default:
        break;
    }
  }
  return 1;
}

std::optional<SettingsError> read_list_settings(Platform& platform, const Board& board, const IniTables& section,
                                                ListSettings& settings) {
  settings = ListSettings{};

  // Without both names the later steps would write a listing or an archive
  // with no name at all.
  const std::optional<std::string> file_name = get(section, "FILENAME");
  if (!file_name) return SettingsError{"Missing FILENAME in WWIV.INI!"};
  const std::string list_base = bounded(cut_at_char(".", *file_name), kBaseNameLimit);
  settings.list_file_name = list_base + ".BBS";
  if (!is_valid_file_name(settings.list_file_name)) return invalid("FILENAME", settings.list_file_name);
  settings.list_path = board.instance.temp_dir + settings.list_file_name;
  // Every run builds its listing from scratch; the old one is only moved
  // aside, so that the new one can be written over its disk pages.
  settings.old_list_path = settings.list_path + ".OLD";
  retire_file(platform, settings.list_path, settings.old_list_path);

  const std::optional<std::string> archive = get(section, "ARCNAME");
  if (!archive) return SettingsError{"Missing ARCNAME in WWIV.INI!"};
  const std::string& extension = board.config.archivers[0].extension;
  if (!is_valid_extension(extension)) {
    return SettingsError{"Invalid extension \"" + extension + "\" of archiver 1 in CONFIG.DAT!"};
  }
  // Cut to a DOS base name, as DOS itself would have stored it: the entry
  // holds the name in 8.3 form, so a longer name on disk would be an entry
  // for a file the board cannot find, and the entries removed for the old
  // archive would be those of another file of that 8.3 name.
  settings.archive_name = bounded(cut_at_char(".", *archive), kBaseNameLimit) + "." + extension;
  if (!is_valid_file_name(settings.archive_name)) return invalid("ARCNAME", settings.archive_name);

  if (const std::optional<std::string> upload = get(section, "UPLDDIR")) {
    const int found = upload->size() > kDirNameLimit ? -1 : find_directory_by_base_name(board.dirs, *upload);
    if (found < 0) {
      // The listing would otherwise land in the sysop's directory unnoticed.
      std::string message = "Invalid UPLDDIR \"" + *upload + "\" in WWIV.INI!";
      write_sysop_log(platform, board.config, message);
      show_error(platform.screen, message);
      settings.upload_dir = 0;
    } else {
      settings.upload_dir = static_cast<std::int16_t>(found);
    }
  }

  settings.extended_lines = number_in_range(get(section, "EXTENDED"), 0, 10, 2);
  settings.top_ten = !first_is(get(section, "TOPTEN"), 'N');
  settings.use_dos_date = first_is(get(section, "DOSDATE"), 'Y');
  settings.first_dir = first_is(get(section, "INCLUDESYS"), 'Y') ? 0 : 1;
  settings.max_dsl = number_in_range(get(section, "DSL"), 0, 255, 255);
  settings.net_info = bounded(get(section, "NETINFO").value_or(""), kTextLimit);
  settings.header_text = bounded(get(section, "HEADER").value_or(""), kTextLimit);
  settings.conf_letters = bounded(get(section, "CONFS").value_or("*"), kConfsLimit);

  settings.export_base = list_base;
  if (const std::optional<std::string> exports = get(section, "EXPORTS")) {
    read_exports(platform, board, *exports, settings);
  }
  const std::optional<std::string> export_dir = get(section, "EXPORTDIR");
  settings.export_dir = with_separator(export_dir && !export_dir->empty() ? *export_dir : board.instance.temp_dir);
  settings.new_days = number_in_range(get(section, "NEWDAYS"), 0, 32767, 0);
  if (const std::optional<std::string> url = get(section, "URLBASE"); url && !url->empty()) {
    if (is_link_base(*url)) {
      settings.url_base = url->back() == '/' ? *url : *url + "/";
    } else {
      note(platform, board, "Invalid URLBASE \"" + *url + "\" in WWIV.INI!");
    }
  }

  settings.archive_command = get(section, "ARCHIVE").value_or("");
  settings.unarchive_command = get(section, "UNARCHIVE").value_or("");
  return std::nullopt;
}
