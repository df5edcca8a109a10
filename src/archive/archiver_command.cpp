// Templates are cut into words before anything is put in, so a path or name
// from the board can never add, split or inject an argument; there is no
// shell. The DOS program search (extensions, start directory in front) is
// replaced by the host's: the program word is found as Linux finds it.
#include "archive/archiver_command.h"

#include "board/shared_file.h"

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  // Comparing lengths first keeps b[i] in range and stops a prefix such as "ZI" from matching
  // "ZIP".
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  }
  return true;
}

// An empty list gives an empty string, so a placeholder inside a longer word then leaves no trace
// in it.
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ' ';
    text += items[i];
  }
  return text;
}

// Zero means "not a placeholder", so callers must rule it out before they subtract 1 to index
// CommandValues.
int placeholder_number(char c) { return c >= '1' && c <= '5' ? c - '0' : 0; }

// The first line of the capture that holds more than blanks, without its line end.
std::string first_output_line(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // A line of blanks is already empty here and is skipped. Leading blanks of the chosen line
    // stay, and 200 characters is the most that reaches the log.
    if (line.find_first_not_of(' ') != std::string::npos) return line.substr(0, 200);
    start = end + 1;
  }
  return "";
}

}  // namespace

Archivers archivers_for_run(const SystemConfig& config, const ListSettings& settings) {
  // The overrides go into a copy, so the board's own configuration keeps its commands; an empty
  // setting leaves the board's command in force.
  Archivers archivers = config.archivers;
  if (!settings.archive_command.empty()) archivers[0].add_command = settings.archive_command;
  if (!settings.unarchive_command.empty()) archivers[0].extract_command = settings.unarchive_command;
  return archivers;
}

// With %1 = {"/b/L.ZIP"} and %2 = {"a", "b c"}, "zip -jq %1 %2" gives five arguments: zip, -jq,
// /b/L.ZIP, a and "b c". Values go in only after the cut, so the blank in "b c" splits nothing.
std::vector<std::string> expand_command_template(std::string_view command_template, const CommandValues& values) {
  std::vector<std::string> argv;
  if (command_template.empty()) return argv;
  std::size_t start = 0;
  while (true) {
    std::size_t end = command_template.find(' ', start);
    // The last word must still be filled in before the loop ends, so the end is noted here and
    // acted on at the bottom. A template that ends in a blank therefore yields one more, empty,
    // word.
    const bool last = end == std::string_view::npos;
    if (last) end = command_template.size();
    const std::string_view word = command_template.substr(start, end - start);
    // A lone %6 or %% gives 0 here and ends up as an empty argument, whereas a lone %2 with no
    // files adds no argument at all.
    const int alone = word.size() == 2 && word[0] == '%' ? placeholder_number(word[1]) : 0;
    if (alone != 0) {
      for (const std::string& value : values[static_cast<std::size_t>(alone - 1)]) argv.push_back(value);
    } else {
      std::string filled;
      for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
          filled += word[i];
          continue;
        }
        if (i + 1 == word.size()) break;  // a trailing % is dropped
        const int number = placeholder_number(word[i + 1]);
        if (number != 0) filled += joined(values[static_cast<std::size_t>(number - 1)]);
        // The character after the % is used up whether or not it named a placeholder, so "%%1"
        // leaves a plain "1".
        ++i;
      }
      argv.push_back(filled);
    }
    if (last) break;
    start = end + 1;
  }
  return argv;
}

// Cutting at the first dot makes the extension of "LIST.TAR.GZ" "TAR.GZ", not "GZ". The result
// points into `archivers`, so it must not outlive that array.
const ArchiverDefinition* archiver_for_path(const Archivers& archivers, std::string_view archive_path) {
  const std::size_t separator = archive_path.find_last_of("\\/:");
  const std::string_view name = separator == std::string_view::npos ? archive_path : archive_path.substr(separator + 1);
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return nullptr;
  const std::string_view extension = name.substr(dot + 1);
  for (const ArchiverDefinition& archiver : archivers) {
    if (same_ignoring_case(extension, archiver.extension)) return &archiver;
  }
  return nullptr;
}

std::vector<std::string> build_archiver_command(const Archivers& archivers, std::string_view archive_path,
                                                const std::string& archive_argument, CommandKind kind,
                                                const std::vector<std::string>& files) {
  // archive_path only selects the archiver; the program is given archive_argument. The description
  // import relies on this: it matches on the entry's name but passes the host path.
  const ArchiverDefinition* archiver = archiver_for_path(archivers, archive_path);
  if (archiver == nullptr) return {};
  const std::string& chosen = kind == CommandKind::add       ? archiver->add_command
                              : kind == CommandKind::extract ? archiver->extract_command
                                                             : archiver->third_command;
  if (chosen.empty()) return {};
  // %3 to %5 stay empty lists, so a word that is one of them alone drops out of the command.
  CommandValues values;
  values[0] = {archive_argument};
  values[1] = files;
  return expand_command_template(chosen, values);
}

std::optional<std::string> host_path_for_child(Platform& platform, const std::string& board_path,
                                               std::string* error) {
  std::string host;
  if (!platform.files.translate(board_path, &host, error)) return std::nullopt;
  // A relative path is made absolute: "./DATA/X" becomes current_dir() followed by "DATA/X", and
  // "." becomes current_dir() itself. The join adds no slash, so it counts on current_dir() ending
  // in one.
  if (host.empty() || host[0] != '/') {
    if (host.rfind("./", 0) == 0) host.erase(0, 2);
    if (host == ".") host.clear();
    host = platform.files.current_dir() + host;
  }
  return host;
}

ArchiverRun run_archiver(Platform& platform, const std::vector<std::string>& argv, const std::string& working_dir,
                         const std::string& temp_dir, std::int64_t max_file_bytes) {
  ArchiverRun run;
  // Both early returns below report this outcome. At the first, run.program is still empty, which
  // is how archiver_failure_message tells a missing command from a missing program.
  run.outcome = ChildOutcome::not_found;
  if (argv.empty()) return run;
  run.program = argv[0];
  const std::optional<std::string> program = platform.children.find_program(argv[0]);
  if (!program) return run;

  const std::string capture = temp_dir + "PKZIP.TMP";
  ChildRequest request;
  // argv[0] stays the word from the template; the result of the lookup travels separately in
  // request.program.
  request.argv = argv;
  request.program = *program;
  std::string error;
  if (auto dir = host_path_for_child(platform, working_dir, &error)) request.working_dir = *dir;
  if (auto file = host_path_for_child(platform, capture, &error)) request.capture_path = *file;
  request.max_file_bytes = max_file_bytes;
  const ChildResult result = platform.children.run(request);
  run.outcome = result.outcome;
  run.exit_status = result.exit_status;
  run.signalled = result.signalled;
  run.error = result.error;
  run.first_output = first_output_line(result.output);
  return run;
}

// Call this only for a run that failed: an exited run gets the last message whatever its status,
// even 0. The signalled flag is not looked at, so a caller that cares tests it first, as
// import_archive_description does.
std::string archiver_failure_message(const ArchiverRun& run) {
  switch (run.outcome) {
    case ChildOutcome::not_found:
      if (run.program.empty()) return "No archiver command for the list archive!";
      return "Archiver program " + run.program + " not found!";
    case ChildOutcome::not_started:
      return "Archiver program " + run.program + " could not be started (" + run.error + ")!";
    case ChildOutcome::exited:
      break;
  }
  return "Archiver " + run.program + " failed with exit status " + std::to_string(run.exit_status) + "!";
}
