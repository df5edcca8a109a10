// The text formatters of the listing: file name forms, proper case,
// centring, colour-code removal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "listing/text_format.h"
#include "screen/status_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string aligned = align_file_name(text);
  (void)plain_file_name(aligned);
  (void)normal_file_name(aligned);
  (void)plain_file_name(text);
  (void)normal_file_name(text);
  (void)proper_case(text);
  (void)center_80(text);
  (void)center_40(text);
  (void)center_72(std::string(text));
  (void)strip_colour_codes(text);
  return 0;
}
