/* The I/O floor of a listing run: what any program that lists a board the
 * way PALIX does must at least spend. THREADS reader threads (as many as
 * PALIX's workers; 0: the main thread reads) take the data directory's
 * NAME.DIR files in name order and read each with its NAME.EXT whole (an
 * open, its length, one read, a close). While they read, the main thread
 * writes the listing's bytes as the directories come in, in 256 KB pieces
 * over the previous listing in place (as PALIX rewrites its old file), cut
 * to length at the end; each export given is written in the same turns to
 * a fresh temporary file renamed over the old one at the end. An export
 * that is a folder (--folder LINK MANIFEST, the manifest one "BYTES NAME"
 * line per file) is written the same way, file after file, each made
 * fresh, into a new folder LINK.<pid>/ beside the link; at the end a new
 * link to it is renamed over LINK and the folder LINK named before is
 * removed, as a switched folder is. The benchmark times it as a whole
 * process, as it times palix.
 *
 * usage: io_floor DATA_DIR THREADS LISTING_FILE LISTING_BYTES
 *                 [EXPORT_FILE EXPORT_BYTES | --folder LINK MANIFEST]...
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kPiece = 256 * 1024, kMostOutputs = 8 };

struct folder_file {
  char *name;
  long long bytes;
};

struct output {
  const char *path;
  char temp[4096];
  long long bytes, written;
  int fd;
  int in_place;
  /* A folder: its files in turn; fd is the one being written. */
  int is_folder;
  struct folder_file *files;
  size_t file_count, next_file;
  long long file_left;
  int dir_fd;
};

static int data_fd;
static char **names;
static size_t name_count;
static atomic_size_t next_name;
static atomic_uchar *done;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t came_in = PTHREAD_COND_INITIALIZER;
static atomic_int writer_waits;
static atomic_int failed;

static int compare_names(const void *a, const void *b) {
  return strcmp(*(char *const *)a, *(char *const *)b);
}

static int read_whole(const char *name, char **buffer, size_t *size) {
  const int fd = openat(data_fd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return -1;
  }
  if ((size_t)st.st_size > *size) {
    *size = (size_t)st.st_size;
    free(*buffer);
    *buffer = malloc(*size);
  }
  const ssize_t got = st.st_size > 0 ? read(fd, *buffer, (size_t)st.st_size) : 0;
  close(fd);
  return got < 0 ? -1 : 0;
}

static void read_directory(size_t i, char **buffer, size_t *size) {
  char ext[512];
  if (read_whole(names[i], buffer, size) != 0) failed = 1;
  snprintf(ext, sizeof ext, "%s", names[i]);
  const size_t n = strlen(ext);
  memcpy(ext + n - 3, ext[n - 3] == 'D' ? "EXT" : "ext", 3);
  if (read_whole(ext, buffer, size) != 0) failed = 1;
  atomic_store(&done[i], 1);
  if (atomic_load(&writer_waits)) {
    pthread_mutex_lock(&lock);
    pthread_cond_broadcast(&came_in);
    pthread_mutex_unlock(&lock);
  }
}

static void *reader(void *unused) {
  (void)unused;
  char *buffer = NULL;
  size_t size = 0;
  for (;;) {
    const size_t i = atomic_fetch_add(&next_name, 1);
    if (i >= name_count) break;
    read_directory(i, &buffer, &size);
  }
  free(buffer);
  return NULL;
}

static int write_folder_up_to(struct output *out, long long target, const char *bytes) {
  while (out->written < target || (target == out->bytes && out->next_file < out->file_count)) {
    if (out->fd < 0) {
      if (out->next_file == out->file_count) return 0;
      const struct folder_file *file = &out->files[out->next_file++];
      out->fd = openat(out->dir_fd, file->name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (out->fd < 0) return -1;
      out->file_left = file->bytes;
    }
    const long long room = target - out->written;
    long long piece = out->file_left < kPiece ? out->file_left : kPiece;
    if (piece > room && target != out->bytes) piece = room;
    if (piece > 0 && write(out->fd, bytes, (size_t)piece) != (ssize_t)piece) return -1;
    out->written += piece;
    out->file_left -= piece;
    if (out->file_left == 0) {
      if (close(out->fd) != 0) return -1;
      out->fd = -1;
    }
  }
  return 0;
}

static int open_folder(struct output *out, const char *link, const char *manifest) {
  FILE *list = fopen(manifest, "r");
  if (list == NULL) return -1;
  size_t room = 1024;
  out->files = malloc(room * sizeof *out->files);
  long long bytes;
  char name[4096];
  while (fscanf(list, "%lld %4095s", &bytes, name) == 2) {
    if (out->file_count == room) out->files = realloc(out->files, (room *= 2) * sizeof *out->files);
    out->files[out->file_count].name = strdup(name);
    out->files[out->file_count++].bytes = bytes;
    out->bytes += bytes;
  }
  fclose(list);
  out->path = link;
  out->is_folder = 1;
  out->fd = -1;
  snprintf(out->temp, sizeof out->temp, "%s.%ld", link, (long)getpid());
  if (mkdir(out->temp, 0755) != 0) return -1;
  out->dir_fd = open(out->temp, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return out->dir_fd < 0 ? -1 : 0;
}

/* The new folder in by one rename of a link, the old one removed. */
static int switch_folder(struct output *out) {
  char new_link[4200], old[4096], old_dir[8300];
  const char *slash = strrchr(out->temp, '/');
  const char *stem = slash ? slash + 1 : out->temp;
  snprintf(new_link, sizeof new_link, "%s.link", out->temp);
  const ssize_t old_length = readlink(out->path, old, sizeof old - 1);
  if (symlink(stem, new_link) != 0 || rename(new_link, out->path) != 0 || close(out->dir_fd) != 0) return -1;
  if (old_length <= 0) return 0;
  old[old_length] = 0;
  snprintf(old_dir, sizeof old_dir, "%.*s%s", slash ? (int)(slash - out->temp + 1) : 0, out->temp, old);
  const int fd = open(old_dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR *dir = fdopendir(fd);
  struct dirent *entry;
  while ((entry = readdir(dir)) != NULL) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) unlinkat(fd, entry->d_name, 0);
  }
  closedir(dir);
  return rmdir(old_dir);
}

static int write_up_to(struct output *out, long long target, const char *bytes) {
  if (out->is_folder) return write_folder_up_to(out, target, bytes);
  while (out->written + kPiece <= target || (target == out->bytes && out->written < target)) {
    const long long left = target - out->written;
    const size_t piece = left < kPiece ? (size_t)left : kPiece;
    if (write(out->fd, bytes, piece) != (ssize_t)piece) return -1;
    out->written += (long long)piece;
  }
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: io_floor DATA_DIR THREADS LISTING_FILE LISTING_BYTES "
                    "[EXPORT_FILE EXPORT_BYTES | --folder LINK MANIFEST]...\n");
    return 2;
  }
  const int threads = atoi(argv[2]);
  DIR *data = opendir(argv[1]);
  if (data == NULL) {
    perror(argv[1]);
    return 1;
  }
  data_fd = dirfd(data);
  size_t room = 1024;
  names = malloc(room * sizeof *names);
  struct dirent *entry;
  while ((entry = readdir(data)) != NULL) {
    const size_t n = strlen(entry->d_name);
    if (n > 4 && strcasecmp(entry->d_name + n - 4, ".DIR") == 0) {
      if (name_count == room) names = realloc(names, (room *= 2) * sizeof *names);
      names[name_count++] = strdup(entry->d_name);
    }
  }
  qsort(names, name_count, sizeof *names, compare_names);
  done = calloc(name_count + 1, sizeof *done);

  struct output outputs[kMostOutputs];
  memset(outputs, 0, sizeof outputs);
  int output_count = 0;
  for (int a = 3; a < argc; ++output_count) {
    struct output *out = &outputs[output_count];
    if (output_count == kMostOutputs || a + 1 >= argc) {
      fprintf(stderr, "io_floor: at most %d outputs, each a file and its size or --folder LINK MANIFEST\n",
              kMostOutputs);
      return 2;
    }
    if (strcmp(argv[a], "--folder") == 0) {
      if (a + 2 >= argc || open_folder(out, argv[a + 1], argv[a + 2]) != 0) {
        perror(a + 2 < argc ? argv[a + 1] : "--folder");
        return 1;
      }
      a += 3;
      continue;
    }
    out->path = argv[a];
    out->bytes = atoll(argv[a + 1]);
    out->in_place = output_count == 0;
    a += 2;
    if (out->in_place) {
      out->fd = open(out->path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    } else {
      snprintf(out->temp, sizeof out->temp, "%s.tmp", out->path);
      out->fd = open(out->temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (out->fd < 0) {
      perror(out->path);
      return 1;
    }
  }

  pthread_t workers[256];
  int started = 0;
  for (; started < threads && started < 256; ++started) {
    if (pthread_create(&workers[started], NULL, reader, NULL) != 0) break;
  }
  static char bytes[kPiece];
  memset(bytes, 'x', sizeof bytes);
  char *buffer = NULL;
  size_t size = 0;
  for (size_t i = 0; i < name_count; ++i) {
    if (started == 0) {
      read_directory(i, &buffer, &size);
    } else if (!atomic_load(&done[i])) {
      pthread_mutex_lock(&lock);
      atomic_store(&writer_waits, 1);
      while (!atomic_load(&done[i])) pthread_cond_wait(&came_in, &lock);
      atomic_store(&writer_waits, 0);
      pthread_mutex_unlock(&lock);
    }
    /* The outputs' bytes as the directories come in. */
    for (int o = 0; o < output_count; ++o) {
      struct output *out = &outputs[o];
      const long long target = name_count == 0 ? out->bytes : out->bytes * (long long)(i + 1) / (long long)name_count;
      if (write_up_to(out, target, bytes) != 0) {
        perror(out->path);
        return 1;
      }
    }
  }
  for (int t = 0; t < started; ++t) pthread_join(workers[t], NULL);
  for (int o = 0; o < output_count; ++o) {
    struct output *out = &outputs[o];
    if (out->is_folder) {
      if (write_up_to(out, out->bytes, bytes) != 0 || switch_folder(out) != 0) {
        perror(out->path);
        return 1;
      }
      continue;
    }
    if (write_up_to(out, out->bytes, bytes) != 0 || (out->in_place && ftruncate(out->fd, out->bytes) != 0) ||
        close(out->fd) != 0 || (!out->in_place && rename(out->temp, out->path) != 0)) {
      perror(out->path);
      return 1;
    }
  }
  if (failed) {
    fprintf(stderr, "io_floor: a board file could not be read\n");
    return 1;
  }
  return 0;
}
