// FILE_ID.DIZ, the archiver runs that build the list archive, and the
// description import. The board's old archive is never put at risk: the
// archiver works on a file of its own, and the old one is replaced only by
// a rename once the new one is complete.
#include "archive/list_archive.h"

#include <cstdio>

#include "archive/publish_journal.h"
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
// What an extractor may write of one file: a description file is read
// only to kDescriptionFileLimit, and an archive bomb stops here.
constexpr std::int64_t kExtractedFileLimit = 64 * 1024;

std::string repeated(unsigned char c, std::size_t n) { return std::string(n, static_cast<char>(c)); }

std::string box_line(std::string_view text) {
  std::string centred = center_40(text);
  if (centred.size() < kBoxWidth) centred.append(kBoxWidth - centred.size(), ' ');
  return std::string(kColour2) + static_cast<char>(0xB3) + centred + static_cast<char>(0xB3) + "\n";
}

std::string safe_substr(const std::string& text, std::size_t start, std::size_t count) {
  return start >= text.size() ? std::string() : text.substr(start, count);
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

// Adds one file to the working archive with the first archiver's add command.
std::optional<PublishError> add_to_archive(const ArchiveContext& context, const std::string& archive_host,
                                           const std::string& file_board_path) {
  std::string error;
  const std::optional<std::string> file_host = host_path_for_child(context.platform, file_board_path, &error);
  if (!file_host) return PublishError{error, ""};
  CommandValues values = command_values_for(context.archivers);
  values[0] = {archive_host};
  values[1] = {*file_host};
  const std::vector<std::string> argv = expand_command_template(context.archivers[0].add_command, values);
  const ArchiverRun run = run_archiver(context.platform, argv, context.start_dir, context.board.instance.temp_dir);
  if (run.succeeded()) return std::nullopt;
  return PublishError{archiver_failure_message(run), run.first_output.empty() ? "" : run.program + ": " + run.first_output};
}

// A NAME.DIR or NAME.EXT that this account may not write fails the
// publish now, before anything is built or replaced. A missing one is
// made by the upload; one another node holds is waited for by it.
std::optional<PublishError> check_list_writable(Platform& platform, const std::string& path) {
  FsError why = FsError::ok;
  Handle handle = open_shared(platform, path, kOpenReadWrite | kOpenNoFollow | kOpenBinary, &why);
  close_handle(platform, handle);
  if (handle >= 0 || why == FsError::not_found || why == FsError::access_denied) return std::nullopt;
  if (why == FsError::no_permission) {
    return PublishError{"PALIX! no permission to write " + path + "; nothing was changed!", ""};
  }
  return PublishError{open_failure_message(path, why), ""};
}

// This run's working directory: "~PALIX.WORK\N001-" and six random characters
// (a name no 8.3 upload can have, so no caller's file stands in its way)
// in the upload directory. Those that runs killed on the way left behind
// are removed first.
std::optional<PublishError> make_working_dir(const ArchiveContext& context, const DirectoryRecord& record,
                                             WorkingArchive& working) {
  Platform& platform = context.platform;
  const std::string root = record.path + kWorkFolder;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "N%03d-", context.board.instance_number % 1000);
  // Another run that finishes removes the folder once it is empty, and may
  // do so between our making it and our directory in it: then again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (!platform.files.make_directory(root)) continue;
    if (attempt == 0) {
      // Every node's work directories are N<node>-<random>.
      platform.files.remove_stale_directories(root, [](const std::string& name) { return name.starts_with('N'); });
    }
    const FsOpenResult made = platform.files.make_work_directory(root, prefix, &working.work_dir);
    if (made.fd >= 0) {
      working.work_lock = made.fd;
      return std::nullopt;
    }
    if (made.error != FsError::not_found) break;
  }
  return PublishError{"PALIX! could not make a working directory in the upload directory!", root};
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

std::string in_use_message(const std::string& path) {
  return "PALIX! " + path + " is in use on another node; kept as it was!";
}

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
  // A full disk must not give an archive with an empty FILE_ID.DIZ.
  const bool written = stream_write(*stream, text);
  if (close_stream(stream) != 0 || !written) {
    delete_file(platform, path);
    return false;
  }
  return true;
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

std::optional<PublishError> compress_listing(const ArchiveContext& context, WorkingArchive& working) {
  Platform& platform = context.platform;
  const SystemConfig& config = context.board.config;
  const DirectoryRecord& record = context.board.dirs.records[static_cast<std::size_t>(context.settings.upload_dir)];
  const std::string disk_name = archive_disk_name(config.layout, context.settings.archive_name);
  working.archive_path = record.path + disk_name;

  if (auto error = check_archiver_programs(context)) return error;
  if (auto error = check_old_archive(platform, working.archive_path)) return error;
  for (const bool descriptions : {false, true}) {
    const std::string list = config.data_dir + record.base_name + area_file_extension(config.layout, descriptions);
    if (auto error = check_list_writable(platform, list)) return error;
  }
  if (auto error = make_working_dir(context, record, working)) return error;
  working.path = working.work_dir + disk_name;

  auto fail = [&](PublishError error) {
    release_working_archive(platform, working);
    return std::optional<PublishError>(std::move(error));
  };
  std::string error_text;
  const std::optional<std::string> working_host = host_path_for_child(platform, working.path, &error_text);
  if (!working_host) return fail({error_text, ""});
  if (auto error = add_to_archive(context, *working_host, context.settings.list_path)) return fail(*error);
  if (file_exists(platform, working.path) == 0) {
    const std::vector<std::string> argv = expand_command_template(context.archivers[0].add_command, CommandValues{});
    // Named as the archive it was to become: the working directory goes with the failure.
    return fail({"Archiver " + argv[0] + " left no archive " + working.archive_path + "!", ""});
  }
  const std::string description_path = context.board.instance.temp_dir + "FILE_ID.DIZ";
  if (!write_description_file(context)) {
    return fail({"PALIX! could not write FILE_ID.DIZ (is the disk full?)!", description_path});
  }
  std::optional<PublishError> added = add_to_archive(context, *working_host, description_path);
  delete_file(platform, description_path);
  if (added) return fail(*added);
  // A stop asked for while the archiver ran (which may have ended it) keeps
  // the old archive: nothing has changed on the board yet.
  if (platform.interrupted && platform.interrupted()) return fail({"PALIX! interrupted, run stopped!", ""});

  // The archive is on the disk before it may replace the old one.
  FsError why = FsError::ok;
  Handle archive = open_shared_perm(platform, working.path, kOpenReadOnly | kOpenNoFollow | kOpenBinary, kPermRead, &why);
  const bool synced = archive >= 0 && sync_handle(platform, archive);
  const ContentIdentity identity = archive >= 0 ? content_identity(platform, archive) : ContentIdentity{};
  close_handle(platform, archive);
  working.size = identity.size;
  working.hash = identity.hash;
  if (!synced || identity.size < 0) {
    return fail({"PALIX! could not write " + working.archive_path + " to the disk!", ""});
  }
  return std::nullopt;
}

void release_working_archive(Platform& platform, WorkingArchive& working) {
  if (working.work_dir.empty()) return;
  platform.files.clear_directory(working.work_dir);
  platform.files.remove_directory(working.work_dir);
  working.work_lock = close_handle(platform, working.work_lock);
  // The folder goes when no other run is using it.
  const std::string root = working.work_dir.substr(0, working.work_dir.size() - 1);
  platform.files.remove_directory(root.substr(0, root.find_last_of("\\/") + 1));
  working.work_dir.clear();
}

std::optional<PublishError> import_archive_description(const ArchiveContext& context, FileEntry& entry,
                                                       const std::string& archive_path, const std::string& extract_dir,
                                                       std::optional<std::string>* extended) {
  Platform& platform = context.platform;
  extended->reset();
  const std::string name = lower_plain_file_name(entry.file_name);
  if (archiver_for_path(context.archivers, name) == nullptr) return std::nullopt;

  if (!platform.files.make_directory(extract_dir) || !platform.files.clear_directory(extract_dir)) {
    return PublishError{"PALIX! could not make a working directory in the upload directory!", extract_dir};
  }
  std::string error;
  const std::optional<std::string> archive_host = host_path_for_child(platform, archive_path, &error);
  if (!archive_host) return PublishError{error, ""};
  const std::vector<std::string> argv =
      build_archiver_command(context.archivers, name, *archive_host, CommandKind::extract, {"FILE_ID.DIZ", "DESC.SDI"});
  if (argv.empty()) return std::nullopt;
  // An archive without one of the two names makes some extractors report
  // an error, so what counts is the file that came out, not the status;
  // but an extractor a signal ended may have left half a file.
  const ArchiverRun run = run_archiver(platform, argv, extract_dir, context.board.instance.temp_dir,
                                       kExtractedFileLimit);
  if (run.outcome != ChildOutcome::exited) return PublishError{archiver_failure_message(run), ""};
  if (run.signalled) {
    return PublishError{"Archiver " + run.program + " was stopped while extracting FILE_ID.DIZ!", ""};
  }

  std::string text;
  std::string found;
  for (const char* file : {"FILE_ID.DIZ", "DESC.SDI"}) {
    FsError why = FsError::ok;
    Handle handle = open_shared_perm(platform, extract_dir + file, kOpenReadOnly | kOpenNoFollow | kOpenBinary,
                                     kPermRead, &why);
    if (handle < 0 && (why == FsError::not_found || why == FsError::not_regular)) continue;  // none, or a link
    if (handle < 0) return PublishError{"PALIX! could not read " + std::string(file) + " from " + name + "!", ""};
    text.resize(kDescriptionFileLimit);
    const long got = read_handle(platform, handle, text.data(), text.size());
    close_handle(platform, handle);
    if (got < 0) return PublishError{"PALIX! could not read " + std::string(file) + " from " + name + "!", ""};
    text.resize(static_cast<std::size_t>(got));
    found = file;
    break;
  }
  platform.files.clear_directory(extract_dir);
  if (found.empty()) return std::nullopt;
  std::string message = "Reading in " + lower_plain_file_name(found) + " as extended description";
  show_status(platform.screen, message);
  std::string rest;
  entry.description = first_line_of(text, &rest).substr(0, kImportedDescriptionLimit);
  if (!rest.empty()) {
    for (char& c : rest) {
      if (c == '\x1A' || c == '\x0C') c = ' ';
    }
    const BoardLayout& layout = context.board.config.layout;
    if (layout.generation != BoardGeneration::wwiv42) rest = with_crlf_line_ends(rest);
    *extended = std::move(rest);
    entry.flags = static_cast<std::uint16_t>(entry.flags | layout.ext_flag);
  }
  return std::nullopt;
}
