// What the top ten's scan found in each large NAME.DIR (one the scan does
// not keep a copy of for the listing: DirSnapshots), kept from one run to
// the next in the node's temporary directory. A NAME.DIR whose file is
// unchanged since (the same inode, size and times) is not read again
// before the listing: its count and its candidates come from here.
//
// Only what can still matter is kept: the candidates with at least as
// many downloads as the tenth file of the table they went into. A run
// whose table ends below that (the top files were removed) scans its
// section again without the summary.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host_fs.h"
#include "platform/platform.h"

inline constexpr const char* kDownloadSummaryName = "PALIXTOP.DAT";

struct SummaryEntry {
  FileIdentity identity;
  // Its entries by the board's rule; -1 in a run's own summary for a file
  // it read and does not keep (the last run's entry of it then goes too).
  int count = 0;
  std::uint16_t floor = 0;               // candidates with fewer downloads were left out
  std::vector<std::uint8_t> candidates;  // whole entries, in the file's order
};

struct DownloadSummary {
  std::unordered_map<std::string, SummaryEntry> by_path;  // by the NAME.DIR's board path
  bool from_file = false;  // read whole from its file (load_download_summary)
};

// The summary's entry for the NAME.DIR when the file is unchanged since
// (its identity, taken now, into *identity); null without asking the file
// system when the summary has none.
const SummaryEntry* look_up_summary(Platform& platform, const DownloadSummary* summary, const std::string& path,
                                    FileIdentity& identity);

// Leaves the candidates with at least `floor` downloads.
void keep_candidates_from(SummaryEntry& entry, std::uint16_t floor);

std::vector<std::uint8_t> encode_download_summary(const DownloadSummary& summary);
// False (and nothing in *summary) for bytes that are not a whole summary.
bool decode_download_summary(std::span<const std::uint8_t> bytes, DownloadSummary* summary);

// An empty summary when the file is missing, unreadable or damaged.
DownloadSummary load_download_summary(Platform& platform, const std::string& path);
// Written fresh in place of the old one; false when it could not be
// (there is none then: the next run reads every file).
bool save_download_summary(Platform& platform, const std::string& path, const DownloadSummary& summary);
// Whether both hold the same entries (the ones a file would keep).
bool same_entries(const DownloadSummary& a, const DownloadSummary& b);
