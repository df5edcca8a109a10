// Carries the walk's events to the exports, each of which works on a thread
// of its own: the walk copies what an export needs of each event (the raw
// entry, its extended text, the date column and new mark it already knows,
// the listing file's own bytes) into batches, and every export's thread
// formats and writes them while the walk goes on. The listing file keeps
// the walk's pace, and the exports cost little more than their own writes.
//
// What needs the board's disk or clock (a file's DOS date, whether it is on
// disk for a link) is settled on the walk's side; the export threads touch
// only their own files. A bounded queue per export keeps the memory held
// to a few batches. When a thread cannot be started the export is fed
// in step with the walk instead.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "listing/listing_sink.h"
#include "platform/platform.h"
#include "settings/list_settings.h"

struct FeedEvent {
  enum class Kind : std::uint8_t {
    heading, section_start, directory_start, file, rows, directory_end, totals, section_end, text
  };
  Kind kind;
  std::uint32_t index;  // into the batch's table of that kind
};

// Kept small: the walk writes one for every file of the board. Its entry
// is the batch's entry of the same number.
struct FeedFile {
  std::uint32_t text_offset = 0;  // the extended text in `bytes`
  std::uint32_t text_length = 0;
  bool has_extended = false;
  bool is_new = false;
  bool on_disk = false;
  bool date_from_entry = false;  // the export takes the date column from the entry itself
  std::uint8_t date_length = 0;
  char date[8] = {};
  // Where on_disk: the name as spelled on disk, which only the letter case
  // tells from the entry's (a board on Linux keeps its files in lower case).
  std::uint8_t disk_name_length = 0;
  char disk_name[12] = {};
};

struct FeedHeading {
  std::string system_name, system_phone, net_info, date_text, new_since;
  bool one_conference = false;
  std::int64_t made_at = 0;
  std::int64_t listed_from = 0;
};

struct FeedSection {
  std::optional<std::string> conference_name;
  char conference_letter = 0;
  std::optional<TopTenTable> top_ten;
  std::uint32_t new_file_cutoff = 0;
};

struct FeedDirectory {
  DirectoryRecord dir;
  std::size_t number = 0;
  int count = 0;
  bool opened = false;
};

struct FeedTotals {
  std::optional<std::string> conference_name;
  std::uint32_t files_listed = 0;
  std::uint16_t dirs_listed = 0;
};

// A directory's rows as a worker made them, for the web page and the JSON file.
struct FeedRows {
  std::string html;
  std::string json;
};

struct FeedText {
  std::size_t offset = 0;
  std::size_t length = 0;
};

struct ExportBatch {
  std::vector<FeedEvent> events;
  std::unique_ptr<std::uint8_t[]> entries;  // room for a batch's entries, 144 bytes each, not zeroed
  std::vector<FeedFile> files;
  std::string bytes;                  // extended texts and listing text
  std::vector<FeedHeading> headings;
  std::vector<FeedSection> sections;
  std::vector<FeedDirectory> dirs;
  std::vector<FeedTotals> totals;
  std::vector<FeedText> texts;
  std::vector<FeedRows> rows;
  std::size_t rows_bytes = 0;
};

// Batches that every export is done with, kept for the next ones: a fresh
// batch's megabyte would be new pages for the kernel to clear each time.
struct BatchPool {
  std::mutex mutex;
  std::vector<std::unique_ptr<ExportBatch>> free;
};

// One export and the thread that feeds it.
struct FeedConsumer {
  ListingSink* sink = nullptr;
  int extended_lines = 0;
  Platform* platform = nullptr;  // only for what needs neither disk nor clock
  std::thread thread;
  bool threaded = false;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<const ExportBatch>> queue;
  bool done = false;      // no more batches will come
  bool stopping = false;  // drop what is queued
  bool idle = false;      // the thread waits for batches
  bool flush = false;     // take what is queued, however little
  // The consumer's own state between batches.
  DirectoryRecord current_dir;
  ListedFile listed;
  char date[8] = {};
};

struct ExportFeed final : ListingSink {
  ExportFeed(Platform& platform, const ListSettings& settings, const std::vector<ListingSink*>& exports);
  ~ExportFeed() override;  // stops the exports' threads
  ExportFeed(const ExportFeed&) = delete;
  ExportFeed& operator=(const ExportFeed&) = delete;

  void heading(const ListingHeading& heading) override;
  void section_start(const SectionStart& section) override;
  void directory_start(const DirectoryStart& directory) override;
  void file(const FileEvent& file) override;
  void directory_end(const DirectoryStart& directory) override;
  void totals(const SectionTotals& totals) override;
  void section_end() override;
  void listing_text(std::string_view text) override;
  // What every export takes made on a worker; 0 when any of them is fed
  // file by file.
  unsigned directory_texts() const override { return texts_taken; }
  void formatted_directory(const DirectoryTexts& texts) override;
  bool failed() const override { return false; }

  // Hands over what is pending and waits until every export has taken all.
  void finish();
  // Ends the exports' threads without handing over what is pending.
  void stop();

  Platform& platform;
  const ListSettings& settings;
  std::vector<std::unique_ptr<FeedConsumer>> consumers;
  bool wants_details = false;
  bool wants_text = false;
  unsigned texts_taken = 0;
  std::shared_ptr<BatchPool> pool;
  std::shared_ptr<ExportBatch> batch;
  std::uint32_t new_file_cutoff = 0;
  std::string scratch;
  std::string disk_name;
};
