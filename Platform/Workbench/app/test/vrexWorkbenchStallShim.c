/* Preloaded into the programs of the workbench's reading tests: in the reader
 * processes (VrexImageReaderHelper, VrexDICOMHelper) alone, zlib's inflate,
 * which every gzip decode of the image reader and every deflated DICOM file's
 * read call, stalls while the marker file "stall" is in
 * the folder VREX_READER_TEST_MARKERS names, after writing the process id
 * into its marker "stalled.<process id>". Elsewhere, and without the marker, it is zlib's
 * own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

static int MarkerPath(const char* name, char* path, size_t size)
{
  const char* folder = getenv("VREX_READER_TEST_MARKERS");
  return folder && snprintf(path, size, "%s/%s", folder, name) < (int)size;
}

static int Marked(const char* name)
{
  char path[4096];
  return MarkerPath(name, path, sizeof path) && access(path, F_OK) == 0;
}

/* A reader, in its sandbox, makes no file: its marker "stalled.<process
 * id>" is opened as it starts (before its sandbox), and the process id
 * written into it when it stalls (vrexStalledReader.h reads it). */
static int stalledMarker = -1;

__attribute__((constructor)) static void OpenStalledMarker(void)
{
  char name[64];
  char path[4096];
  const int reader = strcmp(program_invocation_short_name, "VrexImageReaderHelper") == 0 ||
                     strcmp(program_invocation_short_name, "VrexDICOMHelper") == 0;
  snprintf(name, sizeof name, "stalled.%d", (int)getpid());
  if (reader && MarkerPath(name, path, sizeof path))
    stalledMarker = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

int inflate(z_streamp stream, int flush)
{
  static int (*real)(z_streamp, int) = 0;
  const int reader = strcmp(program_invocation_short_name, "VrexImageReaderHelper") == 0 ||
                     strcmp(program_invocation_short_name, "VrexDICOMHelper") == 0;
  if (reader && Marked("stall"))
  {
    char pid[32];
    const int length = snprintf(pid, sizeof pid, "%d\n", (int)getpid());
    const int told = stalledMarker >= 0 && pwrite(stalledMarker, pid, (size_t)length, 0) == length;
    (void)told;
    /* At most two minutes: the test ends the read long before. */
    for (int i = 0; i < 12000 && Marked("stall"); ++i)
      usleep(10000);
  }
  if (!real)
    real = (int (*)(z_streamp, int))dlsym(RTLD_NEXT, "inflate");
  return real(stream, flush);
}
