/*
 * Gathers listing text as UTF-8, flushing once the buffer grows large.
 */
#include "listing/text_export.h"

#include "listing/export_text.h"

void TextExport::listing_text(std::string_view text) {
  append_utf8_text(out.buffer, text);
  flush_export_if_large(out);
}
