/*
 * Maps errno to a phrase, so call it straight after the failure, before another call overwrites
 * errno.
 */
#include "platform/file_error_text.h"

#include <cerrno>
#include <cstring>

std::string last_file_error_text() {
  switch (errno) {
    case 0: return "the system gave no reason";
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EACCES:
    case EPERM: return "no permission";
    case ENOENT: return "the directory does not exist";
    case EROFS: return "the file system is read-only";
    // The returned string copies the text, which a later strerror call may overwrite.
    default: return std::strerror(errno);
  }
}
