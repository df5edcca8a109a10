/* The I/O floor of a listing run: what any program that lists a board must
 * at least spend. It reads every NAME.DIR and NAME.EXT of the data
 * directory once, front to back in 64 KB reads, deletes its previous
 * output and writes a file of the listing's size in 64 KB writes. The
 * benchmark builds it and times it as a whole process, as it times palix.
 *
 * usage: io_floor DATA_DIR LISTING_BYTES OUTPUT_FILE
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

enum { kPiece = 64 * 1024 };

static int is_record_file(const char *name) {
  const size_t n = strlen(name);
  return n > 4 && (strcasecmp(name + n - 4, ".DIR") == 0 || strcasecmp(name + n - 4, ".EXT") == 0);
}

static int read_whole(int dir_fd, const char *name, char *buffer) {
  const int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t got;
  while ((got = read(fd, buffer, kPiece)) > 0) {
  }
  close(fd);
  return got < 0 ? -1 : 0;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: io_floor DATA_DIR LISTING_BYTES OUTPUT_FILE\n");
    return 2;
  }
  static char buffer[kPiece];
  DIR *data = opendir(argv[1]);
  if (data == NULL) {
    perror(argv[1]);
    return 1;
  }
  const int data_fd = dirfd(data);
  struct dirent *entry;
  while ((entry = readdir(data)) != NULL) {
    if (is_record_file(entry->d_name) && read_whole(data_fd, entry->d_name, buffer) != 0) {
      perror(entry->d_name);
      return 1;
    }
  }
  closedir(data);

  long long left = atoll(argv[2]);
  if (unlink(argv[3]) != 0 && errno != ENOENT) {
    perror(argv[3]);
    return 1;
  }
  const int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    perror(argv[3]);
    return 1;
  }
  memset(buffer, 'x', sizeof buffer);
  while (left > 0) {
    const size_t piece = left < kPiece ? (size_t)left : kPiece;
    if (write(out, buffer, piece) != (ssize_t)piece) {
      perror(argv[3]);
      return 1;
    }
    left -= (long long)piece;
  }
  return close(out) == 0 ? 0 : 1;
}
