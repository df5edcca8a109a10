// The upload: the new list archive added to its directory's NAME.DIR as the
// sysop's upload, counted in STATUS.DAT and written to the sysop log.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/list_archive.h"

// Builds the archive's entry (its name, length, today's date, the sysop as
// uploader, the description from its FILE_ID.DIZ) and publishes it with
// the archive (publish_commit.h), then shows "Upload of %s to %s
// successful!". An error means the upload is not in place (or, where the
// message says so, will be completed by the next run). Once the upload is
// in place, what could not be done besides (the count, the log line) is
// added to *problems. `header_text` gets its default ("Master Files
// Listing of %s") when empty.
std::optional<PublishError> upload_archive(const ArchiveContext& context, ListSettings& settings,
                                           WorkingArchive& working, std::vector<std::string>* problems);

// "MM/DD/YY" of a time, the year modulo 100.
std::string upload_date_text(std::int64_t epoch_seconds);
