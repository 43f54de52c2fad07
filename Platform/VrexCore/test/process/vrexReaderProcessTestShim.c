/* Preloaded into the reader processes of the image reader-process test: zlib's
 * inflate, as every gzip decode in the reader calls it, stops the process
 * (abort) or stalls it (until the test kills it) while a marker file of the
 * test says so. Without a marker it is zlib's own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

static int Marked(const char* name)
{
  const char* folder = getenv("VREX_READER_TEST_MARKERS");
  char path[4096];
  if (!folder)
    return 0;
  snprintf(path, sizeof path, "%s/%s", folder, name);
  return access(path, F_OK) == 0;
}

/* The reader's sandbox lets it make no file: the marker of its stall,
 * "stalled.<process id>", is opened as the reader starts (before its
 * sandbox), and written when it stalls. */
static int stalledMarker = -1;

__attribute__((constructor)) static void OpenStalledMarker(void)
{
  const char* folder = getenv("VREX_READER_TEST_MARKERS");
  char path[4096];
  if (!folder)
    return;
  snprintf(path, sizeof path, "%s/stalled.%d", folder, (int)getpid());
  stalledMarker = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

static void MarkStalled(void)
{
  if (stalledMarker >= 0 && pwrite(stalledMarker, "stalled", 7, 0) < 0)
    return;
}

int inflate(z_streamp stream, int flush)
{
  static int (*real)(z_streamp, int) = 0;
  if (Marked("abort"))
    abort();
  if (Marked("stall"))
  {
    MarkStalled();
    /* At most a minute: the test kills the process long before. */
    for (int i = 0; i < 6000 && Marked("stall"); ++i)
      usleep(10000);
  }
  if (!real)
    real = (int (*)(z_streamp, int))dlsym(RTLD_NEXT, "inflate");
  return real(stream, flush);
}
