// FILE_ID.DIZ, the archiver runs that build the list archive, and the
// description import. The board's old archive is never put at risk: the
// archiver works on a file of its own, and the old one is replaced only by
// a rename once the new one is complete.
#include "archive/list_archive.h"

#include <cstdio>

#include "board/conferences.h"
#include "board/shared_file.h"
#include "listing/text_format.h"
#include "screen/status_screen.h"

namespace {

constexpr const char* kColour0 = "\x03" "0";
constexpr const char* kColour2 = "\x03" "2";
constexpr std::size_t kBoxWidth = 39;
constexpr std::size_t kDescriptionFileLimit = 2560;
constexpr std::size_t kImportedDescriptionLimit = 48;

std::string repeated(unsigned char c, std::size_t n) { return std::string(n, static_cast<char>(c)); }

std::string box_line(std::string_view text) {
  std::string centred = center_40(text);
  if (centred.size() < kBoxWidth) centred.append(kBoxWidth - centred.size(), ' ');
  return std::string(kColour2) + static_cast<char>(0xB3) + centred + static_cast<char>(0xB3) + "\n";
}

std::string safe_substr(const std::string& text, std::size_t start, std::size_t count) {
  return start >= text.size() ? std::string() : text.substr(start, count);
}

std::string extension_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// This node's working name for the new archive, in the upload directory.
std::string working_archive_name(const ArchiveContext& context) {
  char node[8];
  std::snprintf(node, sizeof node, "%03d", context.board.instance_number % 1000);
  std::string extension = extension_of(context.settings.archive_name);
  if (extension.empty()) extension = context.archivers[0].extension;
  return std::string("~PLX") + node + "." + extension;
}

// Messages name a file by its board path, as every message does, so the
// sysop knows which one.
std::string in_use_message(const std::string& path) {
  return "PALIX! " + path + " is in use on another node; kept as it was!";
}

// Fails when the old archive exists but cannot be had for writing.
std::optional<PublishError> check_old_archive(Platform& platform, const std::string& path) {
  if (file_exists(platform, path) == 0) return std::nullopt;
  FsError why = FsError::ok;
  Handle handle = open_shared(platform, path, kOpenReadWrite | kOpenBinary, &why);
  if (handle >= 0) {
    close_handle(platform, handle);
    return std::nullopt;
  }
  if (why == FsError::not_found) return std::nullopt;  // gone meanwhile
  if (why == FsError::access_denied) return PublishError{in_use_message(path), ""};
  return PublishError{open_failure_message(path, why), ""};
}

// Once the old archive is replaced its entries must go and the new one's
// come in: a directory list another node holds is waited for (as the
// listing waits) while nothing has changed yet. A list not there yet is
// made by the upload.
std::optional<PublishError> wait_for_dir_file(Platform& platform, const std::string& path) {
  const int access = kOpenReadWrite | kOpenBinary;
  FsError why = FsError::ok;
  Handle handle = open_shared_perm(platform, path, access, kPermRead | kPermWrite, &why);
  if (handle < 0 && why == FsError::access_denied && wait_until_free(platform, path, FsLock::exclusive)) {
    handle = open_shared_perm(platform, path, access, kPermRead | kPermWrite, &why);
  }
  if (handle >= 0) {
    close_handle(platform, handle);
    return std::nullopt;
  }
  if (why == FsError::not_found) return std::nullopt;
  if (why == FsError::access_denied) return PublishError{in_use_message(path), ""};
  return PublishError{open_failure_message(path, why), ""};
}

// Adds one file to the working archive with the first archiver's add command.
std::optional<PublishError> add_to_archive(const ArchiveContext& context, const std::string& archive_host,
                                           const std::string& file_board_path) {
  std::string error;
  const std::optional<std::string> file_host = host_path_for_child(context.platform, file_board_path, &error);
  if (!file_host) return PublishError{error, ""};
  CommandValues values;
  values[0] = {archive_host};
  values[1] = {*file_host};
  const std::vector<std::string> argv = expand_command_template(context.archivers[0].add_command, values);
  const ArchiverRun run = run_archiver(context.platform, argv, context.start_dir, context.board.instance.temp_dir);
  if (run.succeeded()) return std::nullopt;
  return PublishError{archiver_failure_message(run), run.first_output.empty() ? "" : run.program + ": " + run.first_output};
}

// Puts the working archive in the old one's place while holding the old
// file exclusively, so no other node is reading it at that moment. With
// `exact_name` the archive ends up under the path's name as written, and an
// old one under another letter case goes only once the new one is there.
std::optional<PublishError> replace_archive(Platform& platform, const std::string& working, const std::string& path,
                                            bool exact_name) {
  Handle old = kNoHandle;
  if (file_exists(platform, path) != 0) {
    FsError why = FsError::ok;
    old = open_shared(platform, path, kOpenReadWrite | kOpenBinary, &why);
    if (old < 0 && why == FsError::access_denied) return PublishError{in_use_message(path), ""};
    if (old < 0 && why != FsError::not_found) return PublishError{open_failure_message(path, why), ""};
  }
  const bool renamed = exact_name ? platform.files.rename_exact(working, path) : platform.files.rename(working, path);
  close_handle(platform, old);
  if (!renamed) return PublishError{"PALIX! could not replace " + path + "!", ""};
  return std::nullopt;
}

std::string first_line_of(const std::string& text, std::string* rest) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == '\n') ++start;
  const std::size_t lf = text.find('\n', start);
  std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
  *rest = lf == std::string::npos ? std::string() : text.substr(lf + 1);
  // The line end of a DOS text file is not part of the description.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// 4.3x and 5.x boards keep their .ext texts with CR LF line ends.
std::string with_crlf_line_ends(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace

std::string archive_disk_name(const BoardLayout& layout, const std::string& archive_name) {
  return layout.lower_case_names ? lower_plain_file_name(archive_name) : archive_name;
}

std::string description_heading(const ArchiveContext& context) {
  const std::string& letters = context.settings.conf_letters;
  const std::string today = long_date_string(context.platform);
  if (letters.size() != 1) return "Master listing as of " + today + ".";
  ConferenceTable table;
  load_conferences(context.platform, context.board.config, table);
  const ConferenceRecord* found = nullptr;
  for (const ConferenceRecord& record : table.records) {
    if (record.letter != 0 && upper_ascii(record.letter) == upper_ascii(letters[0])) found = &record;
  }
  std::string heading = found != nullptr ? "List of all files in " + found->name + " conference."
                                         : "Master listing as of " + today;
  free_conferences(table);
  return heading;
}

bool write_description_file(const ArchiveContext& context) {
  Platform& platform = context.platform;
  const SystemConfig& config = context.board.config;
  const std::string path = context.board.instance.temp_dir + "FILE_ID.DIZ";
  if (file_exists(platform, path) != 0) delete_file(platform, path);
  StreamPtr stream = fopen_shared(platform, path, "wt");
  if (!stream) return false;

  std::string text = description_heading(context) + "\n";
  text += std::string(kColour2) + static_cast<char>(0xD5) + repeated(0xCD, kBoxWidth) + static_cast<char>(0xB8) + "\n";
  text += box_line(std::string("PALIX! v") + kPalixVersion + " File Listing from");
  text += box_line(config.system_name);
  text += box_line("(" + safe_substr(config.system_phone, 0, 3) + ") " + safe_substr(config.system_phone, 4, 8));
  const ListingState& listing = context.listing;
  const std::size_t conferences = context.settings.conf_letters.size();
  if (conferences <= 1) {
    text += box_line(std::to_string(listing.total_files_listed) + " files in " +
                     std::to_string(listing.total_dirs_listed) + " directories.");
  } else {
    text += box_line(std::to_string(conferences) + " conferences,");
    text += box_line(std::to_string(listing.total_dirs_listed) + " directories, " +
                     std::to_string(listing.total_files_listed) + " files.");
  }
  text += box_line("Created " + long_date_string(platform) + ".");
  text += std::string(kColour2) + static_cast<char>(0xD4) + repeated(0xCD, kBoxWidth) + static_cast<char>(0xBE) + "\n";
  text += "\n";
  text += kColour0;
  stream_write(*stream, text);
  close_stream(stream);
  return file_exists(platform, path) != 0;
}

std::optional<PublishError> check_archiver_programs(const ArchiveContext& context) {
  const ArchiverDefinition& first = context.archivers[0];
  for (const std::string* command : {&first.add_command, &first.extract_command}) {
    const std::vector<std::string> argv = expand_command_template(*command, CommandValues{});
    if (argv.empty() || argv[0].empty()) {
      if (command == &first.add_command) return PublishError{"No archiver command for the list archive!", ""};
      continue;  // no extract command: the entry keeps the upload description
    }
    if (!context.platform.children.find_program(argv[0])) {
      const std::string& own = command == &first.add_command ? context.settings.archive_command
                                                             : context.settings.unarchive_command;
      return PublishError{archiver_not_found_message(argv[0], !own.empty()), ""};
    }
  }
  return std::nullopt;
}

std::optional<PublishError> compress_listing(const ArchiveContext& context, FileArea& area,
                                             DescriptionStore& descriptions) {
  Platform& platform = context.platform;
  const int dir = context.settings.upload_dir;
  const DirectoryRecord& record = context.board.dirs.records[static_cast<std::size_t>(dir)];
  const std::string archive_path = record.path + archive_disk_name(context.board.config.layout, context.settings.archive_name);
  const std::string working_path = record.path + working_archive_name(context);

  if (auto error = check_archiver_programs(context)) return error;
  if (auto error = check_old_archive(platform, archive_path)) return error;

  std::string error_text;
  const std::optional<std::string> working_host = host_path_for_child(platform, working_path, &error_text);
  if (!working_host) return PublishError{error_text, ""};
  // What a run that stopped half way left behind is no archive of ours.
  delete_file(platform, working_path);

  auto fail = [&](PublishError error) {
    delete_file(platform, working_path);
    return std::optional<PublishError>(std::move(error));
  };
  if (auto error = add_to_archive(context, *working_host, context.settings.list_path)) return fail(*error);
  if (file_exists(platform, working_path) == 0) {
    const std::vector<std::string> argv = expand_command_template(context.archivers[0].add_command, CommandValues{});
    return fail({"Archiver " + argv[0] + " left no archive " + working_path + "!", ""});
  }
  if (write_description_file(context)) {
    const std::string description_path = context.board.instance.temp_dir + "FILE_ID.DIZ";
    std::optional<PublishError> error = add_to_archive(context, *working_host, description_path);
    delete_file(platform, description_path);
    if (error) return fail(*error);
  }
  // A stop asked for while the archiver ran (which may have ended it) keeps
  // the old archive: nothing has changed on the board yet.
  if (platform.interrupted && platform.interrupted()) return fail({"PALIX! interrupted, run stopped!", ""});
  const std::string dir_path = context.board.config.data_dir + record.base_name +
                               area_file_extension(context.board.config.layout, false);
  if (auto error = wait_for_dir_file(platform, dir_path)) return fail(*error);
  const bool exact_name = context.board.config.layout.lower_case_names;
  if (auto error = replace_archive(platform, working_path, archive_path, exact_name)) return fail(*error);

  // Entries of that name describe the old archive (or one removed by hand).
  const int removed = remove_file_entries(platform, context.board, area, descriptions, dir,
                                          align_file_name(context.settings.archive_name));
  if (removed < 0) return PublishError{"PALIX! could not update " + area.dir_path + "!", ""};
  delete_file(platform, context.settings.list_path);
  return std::nullopt;
}

std::optional<std::string> import_archive_description(const ArchiveContext& context, DescriptionStore& descriptions,
                                                      FileEntry& entry, int dir) {
  Platform& platform = context.platform;
  const std::string name = lower_plain_file_name(entry.file_name);
  if (archiver_for_path(context.archivers, name) == nullptr) return std::nullopt;

  const std::string& temp_dir = context.board.instance.temp_dir;
  const std::string diz = temp_dir + "FILE_ID.DIZ";
  const std::string sdi = temp_dir + "DESC.SDI";
  delete_file(platform, diz);
  delete_file(platform, sdi);

  const std::string archive = context.board.dirs.records[static_cast<std::size_t>(dir)].path + name;
  std::string error;
  const std::optional<std::string> archive_host = host_path_for_child(platform, archive, &error);
  if (!archive_host) return error;
  const std::vector<std::string> argv =
      build_archiver_command(context.archivers, name, *archive_host, CommandKind::extract, {"FILE_ID.DIZ", "DESC.SDI"});
  if (argv.empty()) return std::nullopt;
  // An archive without one of the two names makes some extractors report
  // an error, so what counts is the file that came out, not the status.
  const ArchiverRun run = run_archiver(platform, argv, temp_dir, temp_dir);
  if (run.outcome != ChildOutcome::exited) return archiver_failure_message(run);

  const std::string found = file_exists(platform, diz) != 0 ? diz : file_exists(platform, sdi) != 0 ? sdi : "";
  if (!found.empty()) {
    std::string message = "Reading in " + lower_plain_file_name(found) + " as extended description";
    show_status(platform.screen, message);
    if (read_description(platform, descriptions, entry.file_name, 0)) {
      delete_description(platform, descriptions, entry.file_name);
    }
    std::string text;
    if (read_file_range(platform, found, 0, static_cast<std::int64_t>(kDescriptionFileLimit) - 1, &text)) {
      std::string rest;
      entry.description = first_line_of(text, &rest).substr(0, kImportedDescriptionLimit);
      if (!rest.empty()) {
        for (char& c : rest) {
          if (c == '\x1A' || c == '\x0C') c = ' ';
        }
        const BoardLayout& layout = context.board.config.layout;
        if (layout.generation != BoardGeneration::wwiv42) rest = with_crlf_line_ends(rest);
        add_description(platform, descriptions, entry.file_name, rest);
        entry.flags = static_cast<std::uint16_t>(entry.flags | layout.ext_flag);
      }
    }
  }
  delete_file(platform, diz);
  delete_file(platform, sdi);
  return std::nullopt;
}
