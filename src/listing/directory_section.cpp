#include "listing/directory_section.h"

#include <algorithm>

#include "board/board_format.h"
#include "board/ext_descriptions.h"
#include "board/file_list.h"
#include "board/record_io.h"
#include "listing/list_heading.h"
#include "listing/list_panel.h"
#include "listing/text_format.h"
#include "screen/screen_primitives.h"
#include "screen/status_screen.h"

namespace {

constexpr std::size_t kRecord = dir_entry::kSize;
// Entries are read this many at a time: one system call per 64 KB, and
// never more than this held, however large the directory.
constexpr std::size_t kRecordsPerRead = 455;
constexpr std::size_t kDescriptionWidth = 48;
constexpr std::size_t kExtendedTextLimit = 1000;

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_c_digit(char c) { return c >= '0' && c <= '9'; }
bool is_c_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One "%02d" conversion as the C library reads it: white space skipped,
// then at most two characters of an optional sign and digits.
bool scan_two_digit_number(std::string_view text, std::size_t& at, int& value) {
  while (at < text.size() && is_c_space(text[at])) ++at;
  std::size_t width = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
    ++width;
  }
  int digits = 0;
  int number = 0;
  while (at < text.size() && width < 2 && is_c_digit(text[at])) {
    number = number * 10 + (text[at] - '0');
    ++at;
    ++width;
    ++digits;
  }
  if (digits == 0) return false;
  value = negative ? -number : number;
  return true;
}

void append_two_digits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

std::string padded_cut(std::string_view text, std::size_t width) {
  std::string result(text.substr(0, width));
  result.resize(width, ' ');
  return result;
}

std::string directory_banner(const DirectoryRecord& dir, int count) {
  std::string text = " " + dir.dir_name + " ";
  text.append(15, box::kShade);
  text += " (" + std::to_string(count) + " files) ";
  std::string banner = "\n";
  banner += rule_line(box::kTopLeft, box::kRule, box::kTopRight);
  banner += shaded_box_line(text);
  banner += rule_line(box::kBottomLeft, box::kRule, box::kBottomRight);
  return banner;
}

bool was_interrupted(Platform& platform) { return platform.interrupted && platform.interrupted(); }

}  // namespace

bool directory_passes(const SectionScope& scope, std::size_t dir) {
  if (scope.dirs == nullptr || dir >= scope.dirs->num_dirs()) return false;
  if (static_cast<long>(dir) < static_cast<long>(scope.first_dir)) return false;
  if (scope.conferences != nullptr &&
      !dir_in_conference(*scope.conferences, scope.conference_index, static_cast<int>(dir))) {
    return false;
  }
  return scope.dirs->records[dir].dsl <= scope.max_dsl;
}

DirFileReader::~DirFileReader() { close_dir_file(*this); }

bool open_dir_file(Platform& platform, const std::string& path, DirFileReader& reader) {
  close_dir_file(reader);
  reader.platform = &platform;
  reader.count = 0;
  reader.given = 0;
  reader.position = 0;
  reader.length = 0;
  reader.handle = open_shared(platform, path, kOpenReadOnly | kOpenBinary);
  if (reader.handle < 0) return false;
  std::uint8_t header[kRecord];
  const std::int64_t file_length = handle_length(platform, reader.handle);
  if (file_length >= static_cast<std::int64_t>(kRecord) && seek_handle(platform, reader.handle, 0, kSeekStart) == 0 &&
      read_handle(platform, reader.handle, header, kRecord) == static_cast<long>(kRecord)) {
    const std::int64_t whole_records = file_length / static_cast<std::int64_t>(kRecord) - 1;
    reader.count = static_cast<int>(std::min<std::int64_t>(header_entry_count(header), whole_records));
  }
  return true;
}

const std::uint8_t* next_dir_entry(DirFileReader& reader) {
  if (reader.handle < 0 || reader.given >= reader.count) return nullptr;
  if (reader.position + kRecord > reader.length) {
    reader.buffer.resize(kRecordsPerRead * kRecord);
    const auto wanted = std::min<std::size_t>(kRecordsPerRead, static_cast<std::size_t>(reader.count - reader.given));
    const long got = read_handle(*reader.platform, reader.handle, reader.buffer.data(), wanted * kRecord);
    const std::size_t whole = got > 0 ? static_cast<std::size_t>(got) / kRecord : 0;
    if (whole == 0) {
      reader.given = reader.count;
      return nullptr;
    }
    if (static_cast<std::size_t>(got) != whole * kRecord) {
      // A short read that split a record: go on at the record's start.
      const auto next = static_cast<std::int64_t>((1 + static_cast<std::size_t>(reader.given) + whole) * kRecord);
      seek_handle(*reader.platform, reader.handle, next, kSeekStart);
    }
    reader.position = 0;
    reader.length = whole * kRecord;
  }
  const std::uint8_t* entry = reader.buffer.data() + reader.position;
  reader.position += kRecord;
  ++reader.given;
  return entry;
}

void close_dir_file(DirFileReader& reader) {
  if (reader.platform != nullptr) reader.handle = close_handle(*reader.platform, reader.handle);
}

std::string dir_file_path(const SystemConfig& config, const DirectoryRecord& dir, const char* extension) {
  return config.data_dir + dir.base_name + extension;
}

std::string upload_date_text(std::string_view upload_date) {
  static const std::string kUnknown = "UNKNOWN ";
  if (upload_date.empty() || is_c_letter(upload_date.front())) return kUnknown;
  int month = 0;
  int day = 0;
  int year = 0;
  std::size_t at = 0;
  if (!scan_two_digit_number(upload_date, at, month)) return kUnknown;
  if (at >= upload_date.size() || upload_date[at] != '/') return kUnknown;
  ++at;
  if (!scan_two_digit_number(upload_date, at, day)) return kUnknown;
  if (at >= upload_date.size() || upload_date[at] != '/') return kUnknown;
  ++at;
  if (!scan_two_digit_number(upload_date, at, year)) return kUnknown;
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1) return kUnknown;
  std::string text;
  text.reserve(8);
  append_two_digits(text, month);
  text += '-';
  append_two_digits(text, day);
  text += '-';
  append_two_digits(text, year);
  return text;
}

std::string entry_date_text(Platform& platform, const DirectoryRecord& dir, std::string_view aligned_name,
                            std::string_view upload_date, bool use_dos_date) {
  if (use_dos_date && !dir.on_cdrom()) {
    std::string dos_date = file_date_string(platform, dir.path + plain_file_name(aligned_name));
    if (!dos_date.empty()) return dos_date;
  }
  return upload_date_text(upload_date);
}

void append_file_line(std::string& out, Platform& platform, const DirectoryRecord& dir,
                      const std::uint8_t* entry, bool use_dos_date, std::uint32_t new_file_cutoff) {
  const std::string aligned = read_text_field(entry + dir_entry::kFileName, dir_entry::kFileNameSize);
  const std::string upload_date = read_text_field(entry + dir_entry::kUploadDate, dir_entry::kUploadDateSize);
  std::uint32_t uploaded = read_u32le(entry + dir_entry::kUploadTime);
  if (uploaded == 0) uploaded = static_cast<std::uint32_t>(platform.clock.now());
  std::string size = std::to_string(size_in_k(read_u32le(entry + dir_entry::kNumBytes)));
  size += 'K';
  std::string description =
      strip_colour_codes(read_text_field(entry + dir_entry::kDescription, dir_entry::kDescriptionSize));
  if (description.size() > kDescriptionWidth) description.resize(kDescriptionWidth);

  const std::string name = normal_file_name(aligned);
  out += name;
  if (name.size() < 12) out.append(12 - name.size(), ' ');
  out += ' ';
  if (size.size() < 6) out.append(6 - size.size(), ' ');
  out += size;
  out += uploaded >= new_file_cutoff ? '*' : ' ';
  out += ' ';
  out += entry_date_text(platform, dir, aligned, upload_date, use_dos_date);
  out += "  ";
  out += description;
  out += '\n';
}

void append_extended_lines(std::string& out, std::string_view text, int extended_lines) {
  if (extended_lines <= 0) return;
  // The board treats the text as ending at a zero byte.
  text = text.substr(0, text.find('\0'));
  std::size_t end = text.size();
  while (end > 1 && is_c_space(text[end - 1])) --end;
  end = std::min(end, kExtendedTextLimit);
  const std::string clean = strip_colour_codes(text.substr(0, end));

  int lines = 0;
  int column = 0;  // 49 characters on the first line, 48 on the others
  bool line_open = false;
  for (char c : clean) {
    if (c == '\r') continue;
    if (!line_open) {
      out.append(29, ' ');
      out += "| ";
      line_open = true;
    }
    if (c == '\n') {
      out += '\n';
      line_open = false;
      column = 1;
      if (++lines >= extended_lines) break;
      continue;
    }
    if (column < 49) {
      out += c;
      ++column;
    }
  }
  if (line_open) out += '\n';
}

bool count_section(Platform& platform, const SystemConfig& config, const SectionScope& scope,
                   SectionCounts& counts) {
  draw_box(platform.screen, 2, 19, 78, 22, 0x46);
  put_text_at(platform.screen, 6, 20, center_72("Getting totals... please wait!"), 0x4E);
  counts.dirs_to_list = 0;
  counts.files_to_list = 0;
  for (std::size_t d = 0; d < scope.dirs->num_dirs(); ++d) {
    if (!directory_passes(scope, d)) continue;
    if (was_interrupted(platform)) return false;
    ++counts.dirs_to_list;
    DirFileReader reader;
    if (open_dir_file(platform, dir_file_path(config, scope.dirs->records[d], ".DIR"), reader)) {
      counts.files_to_list += static_cast<std::uint32_t>(reader.count);
    }
  }
  return true;
}

SectionEnd write_directory_sections(Platform& platform, const SystemConfig& config, const ListSettings& settings,
                                    const SectionScope& scope, const std::string* conference_name,
                                    std::uint32_t new_file_cutoff, std::uint16_t run_dirs,
                                    std::uint32_t run_files, SectionCounts& counts, ListingOutput& out) {
  TextScreen& screen = platform.screen;
  ProgressBar bar;
  begin_list_panel(screen, conference_name, counts.dirs_to_list, counts.files_to_list, bar);
  counts.dirs_listed = 0;
  counts.files_listed = 0;
  const int extended_lines = settings.extended_lines;
  const std::size_t description_limit =
      extended_lines > 0 ? static_cast<std::size_t>(extended_lines + 1) * 40 : 0;

  DescriptionStore descriptions;
  Spinner spinner;
  std::string lines;
  for (std::size_t d = 0; d < scope.dirs->num_dirs(); ++d) {
    if (!directory_passes(scope, d)) continue;
    if (was_interrupted(platform)) return SectionEnd::interrupted;
    const DirectoryRecord& dir = scope.dirs->records[d];
    ++counts.dirs_listed;
    show_current_directory(screen, counts.dirs_listed);
    std::string status = "Compiling list of files in " + padded_cut(dir.dir_name, 30);
    show_status(screen, status);

    DirFileReader reader;
    const bool opened = open_dir_file(platform, dir_file_path(config, dir, ".DIR"), reader);
    const int count = reader.count;
    out.write(directory_banner(dir, count));
    if (opened) {
      counts.files_listed += static_cast<std::uint32_t>(count);
      use_description_file(descriptions, dir_file_path(config, dir, ".EXT"), count);
      show_directory_files(screen, count);
      restart_spinner(spinner);
      for (int i = 1; i <= count; ++i) {
        if (was_interrupted(platform)) return SectionEnd::interrupted;
        show_file_progress(screen, bar, i);
        const std::uint8_t* entry = next_dir_entry(reader);
        if (entry == nullptr) break;
        advance_spinner(screen, spinner);
        lines.clear();
        append_file_line(lines, platform, dir, entry, settings.use_dos_date, new_file_cutoff);
        if (extended_lines > 0 && (read_u16le(entry + dir_entry::kFlags) & dir_entry::kFlagHasDescription)) {
          const std::string aligned = read_text_field(entry + dir_entry::kFileName, dir_entry::kFileNameSize);
          if (auto text = read_description(platform, descriptions, aligned, description_limit)) {
            append_extended_lines(lines, *text, extended_lines);
          }
        }
        out.write(lines);
        if (out.failed) return SectionEnd::write_failed;
      }
      close_dir_file(reader);
    }
    show_run_totals(screen, static_cast<std::uint32_t>(run_dirs) + counts.dirs_listed, run_files + counts.files_listed);
    if (count == 0) out.write("   No Files in Directory\n");
    if (out.failed) return SectionEnd::write_failed;
  }
  return SectionEnd::finished;
}
