/*
 * An empty setting falls back to the imported heading; either text is cut to its first 58
 * characters.
 */
#include "archive/archive_description.h"

namespace {

constexpr std::size_t kDescriptionLimit = 58;

}  // namespace

std::string list_archive_description(const std::string& header_setting, const std::string& imported) {
  return (header_setting.empty() ? imported : header_setting).substr(0, kDescriptionLimit);
}
