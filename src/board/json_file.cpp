// Reading a JSON file of the board with the retries its writers need.
#include "board/json_file.h"

#include "board/shared_file.h"
#include "platform/cp437.h"

namespace {

// The first attempt does not wait, so 20 attempts give 19 waits of 50 ms, 950 ms in all, on top of
// the time each open spends on a held file.
constexpr int kReadAttempts = 20;
constexpr int kRetryWaitMs = 50;
// Larger than any configuration or area table; a bigger file is damaged.
constexpr std::int64_t kMaxJsonBytes = std::int64_t{64} << 20;

}  // namespace

JsonRead read_json_file(Platform& platform, const std::string& path) {
  JsonRead result;
  // Set before the loop so that a stop before the first attempt does not leave the default ok
  // beside a missing value.
  result.open_error = FsError::other;
  std::string why = "it is empty";
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    // A stop asked for ends the retries (each may wait half a second for a
    // file the board holds).
    if (platform.interrupted && platform.interrupted()) {
      why = "the run was stopped";
      break;
    }
    if (attempt > 0) platform.clock.sleep_ms(kRetryWaitMs);
    std::string text;
    FsError open_error = FsError::ok;
    // Opened read-only, so under the shared lock the board's writers respect.
    if (!read_file_range(platform, path, 0, kMaxJsonBytes, &text, &open_error)) {
      // Only a file missing at the first attempt ends the read here; one that disappears between
      // attempts is retried like any failed open.
      if (attempt == 0 && !file_exists(platform, path)) {
        result.error = "PALIX! could not find " + path + "!";
        result.open_error = FsError::not_found;
        return result;
      }
      why = open_error == FsError::access_denied ? "another program holds it" : "it does not open";
      result.open_error = open_error == FsError::access_denied ? FsError::access_denied : FsError::other;
      continue;
    }
    // Stays true even if a later attempt cannot open the file, while open_error follows the latest
    // attempt.
    result.found = true;
    result.open_error = FsError::other;
    // The range's end is inclusive, so up to kMaxJsonBytes + 1 bytes are read; that one extra byte
    // reveals an oversized file.
    if (static_cast<std::int64_t>(text.size()) > kMaxJsonBytes) {
      result.error = "PALIX! could not read " + path + ": it is too large!";
      return result;
    }
    // The false turns parse exceptions off: bad or empty text gives a discarded value, which leads
    // to another attempt.
    nlohmann::json parsed = nlohmann::json::parse(utf8_from_mixed_cp437(text), nullptr, false);
    if (!parsed.is_discarded()) {
      result.value = std::move(parsed);
      result.error.clear();
      result.open_error = FsError::ok;
      return result;
    }
    why = text.empty() ? "it is empty" : "it is not valid JSON";
  }
  result.error = "PALIX! could not read " + path + ": " + why + "!";
  return result;
}

// The pointer refers into `object`, so it must not outlive it.
const nlohmann::json* json_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string json_string(const nlohmann::json& object, const char* key, const std::string& otherwise) {
  const nlohmann::json* member = json_member(object, key);
  if (member == nullptr || !member->is_string()) return otherwise;
  return member->get<std::string>();
}

// Only a found string is converted; `otherwise` comes back as given, so callers pass it in code
// page 437 already.
std::string json_text(const nlohmann::json& object, const char* key, const std::string& otherwise) {
  const nlohmann::json* member = json_member(object, key);
  if (member == nullptr || !member->is_string()) return otherwise;
  return utf8_to_cp437(member->get_ref<const std::string&>());
}

std::int64_t json_number(const nlohmann::json& object, const char* key, std::int64_t otherwise) {
  const nlohmann::json* member = json_member(object, key);
  if (member == nullptr) return otherwise;
  if (member->is_number_integer()) return member->get<std::int64_t>();
  if (member->is_number_unsigned()) {
    const auto value = member->get<std::uint64_t>();
    return value > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value);
  }
  if (member->is_number_float()) {
    const double value = member->get<double>();
    // The range is tested before the cast because converting a double beyond int64 is undefined;
    // 9e18 lies just below 2^63. NaN fails both comparisons and gives `otherwise`. The cast drops
    // the fraction, so 2.9 gives 2 and -2.9 gives -2.
    if (value >= -9e18 && value <= 9e18) return static_cast<std::int64_t>(value);
  }
  return otherwise;
}
