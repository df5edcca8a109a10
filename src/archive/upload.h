// The upload: the new list archive added to its directory's NAME.DIR as the
// sysop's upload, counted in STATUS.DAT and written to the sysop log.
#pragma once

#include <optional>

#include "archive/list_archive.h"

// Adds the archive that lies in the upload directory as record 1 of its
// list, with the description from its FILE_ID.DIZ, and shows "Upload of %s
// to %s successful!". An entry of that name already listed is kept and
// said so (no error). Errors: the archive is not there or does not open, or
// the list cannot be written; nothing is counted or logged as uploaded then.
// `header_text` gets its default ("Master Files Listing of %s") when empty.
std::optional<PublishError> upload_archive(const ArchiveContext& context, ListSettings& settings, FileArea& area,
                                           DescriptionStore& descriptions);

// "MM/DD/YY" of a time, the year modulo 100.
std::string upload_date_text(std::int64_t epoch_seconds);
