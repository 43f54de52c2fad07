/* Preloaded into the programs of the workbench's reading tests: in the reader
 * processes (VrexImageReaderHelper, VrexDICOMHelper) alone, zlib's inflate,
 * which every gzip decode of the image reader and every deflated DICOM file's
 * read call, stalls while the marker file "stall" is in
 * the folder VREX_READER_TEST_MARKERS names, after writing the process id
 * into the marker "stalled". Elsewhere, and without the marker, it is zlib's
 * own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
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

int inflate(z_streamp stream, int flush)
{
  static int (*real)(z_streamp, int) = 0;
  char path[4096];
  const int reader = strcmp(program_invocation_short_name, "VrexImageReaderHelper") == 0 ||
                     strcmp(program_invocation_short_name, "VrexDICOMHelper") == 0;
  if (reader && Marked("stall") &&
      MarkerPath("stalled", path, sizeof path))
  {
    FILE* file = fopen(path, "w");
    if (file)
    {
      fprintf(file, "%d\n", (int)getpid());
      fclose(file);
    }
    /* At most two minutes: the test ends the read long before. */
    for (int i = 0; i < 12000 && Marked("stall"); ++i)
      usleep(10000);
  }
  if (!real)
    real = (int (*)(z_streamp, int))dlsym(RTLD_NEXT, "inflate");
  return real(stream, flush);
}
