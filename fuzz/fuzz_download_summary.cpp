// PALIXTOP.DAT: the top ten's summary. The input is the file's body: the
// harness puts the magic and the entry size before it and the hash after
// it, so every entry field is reached; the raw input is read too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "board/record_io.h"
#include "listing/download_summary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DownloadSummary summary;
  (void)decode_download_summary(std::span(data, size), &summary);

  std::vector<std::uint8_t> bytes = {'P', 'L', 'X', 'T', 'O', 'P', '0', '1', 144, 0, 0, 0};
  bytes.insert(bytes.end(), data, data + size);
  const std::uint64_t hash = fnv1a_64(bytes.data(), bytes.size());
  for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<std::uint8_t>(hash >> shift));
  if (!decode_download_summary(bytes, &summary)) return 0;
  // What was read is written back the same way, and reads back the same.
  const std::vector<std::uint8_t> written = encode_download_summary(summary);
  DownloadSummary again;
  if (!decode_download_summary(written, &again) || encode_download_summary(again) != written) std::abort();
  return 0;
}
