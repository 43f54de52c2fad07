/* Preloaded into the real programs by the parser probe test: records each
 * call of a third-party parser's or decoder's entry point (libtiff, ITK's
 * libtiff, libpng, libjpeg, niftilib, NrrdIO, MetaIO, GDCM, zlib's file
 * interface) made outside the reader processes (lib/VrexImageReaderHelper,
 * lib/VrexDICOMHelper), one line "<program> <entry point> <calling library>"
 * appended to the file VREX_PARSER_PROBE_LOG names, and goes on into the
 * library's own function. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The answer is worked out once per process and kept, -1 meaning not yet known. Only the last path
   component counts: /opt/lib/VrexDICOMHelper gives 1, /opt/bin/VrexDICOMHelper2 gives 0. */
static int InHelper(void)
{
  static int known = -1;
  if (known < 0)
  {
    char exe[PATH_MAX];
    /* readlink writes no terminator, so one byte is held back for it. On failure the path becomes
       empty, which matches no helper, and the process is recorded like a program. */
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    const char* name = strrchr(exe, '/');
    name = name ? name + 1 : exe;
    known = strcmp(name, "VrexImageReaderHelper") == 0 || strcmp(name, "VrexDICOMHelper") == 0;
  }
  return known;
}

/* Leaves the log alone when the variable is unset or the process is a reader. A log that cannot be
   opened loses the record, but the wrapper still goes on to the library. */
static void Record(const char* entry, const void* caller)
{
  const char* log = getenv("VREX_PARSER_PROBE_LOG");
  if (!log || InHelper())
    return;
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  exe[n > 0 ? n : 0] = '\0';
  Dl_info info;
  /* The return address lies in the code that called the wrapper, so dladdr names the calling
     library, or the program itself; "?" stands for an address in no loaded object. */
  const char* library = dladdr(caller, &info) && info.dli_fname ? info.dli_fname : "?";
  char line[3 * PATH_MAX];
  const int length = snprintf(line, sizeof line, "%s %s %s\n", exe, entry, library);
  /* Several processes may share the log: O_APPEND puts each write at the current end, and
     O_CLOEXEC keeps the descriptor out of programs started meanwhile. */
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return;
  if (write(fd, line, (size_t)length) < 0)
  {
  }
  close(fd);
}

/* RTLD_NEXT searches the objects after this one, so it finds the library's function; a plain
   lookup could return the wrapper again and recurse without end. With no such function there is
   nothing to forward to, hence the abort. */
static void* Next(const char* name)
{
  void* next = dlsym(RTLD_NEXT, name);
  if (!next)
    abort();
  return next;
}

/* Has to be a macro expanded in the wrapper itself: within a helper function it would give an
   address in the probe, not in the caller. */
#define CALLER __builtin_return_address(0)

/* Stands for the libraries' handles, structures and callbacks alike, so their headers are not
   needed; the wrappers pass these values on without looking into them. */
typedef void* P;

/* The pattern of all wrappers: record first, so that a call that crashes in the parser still
   leaves its line, then forward the same arguments and return the library's result. */
P TIFFOpen(const char* a, const char* b)
{
  Record("TIFFOpen", CALLER);
  return ((P(*)(const char*, const char*))Next("TIFFOpen"))(a, b);
}
P itk_TIFFOpen(const char* a, const char* b)
{
  Record("itk_TIFFOpen", CALLER);
  return ((P(*)(const char*, const char*))Next("itk_TIFFOpen"))(a, b);
}
P TIFFClientOpen(const char* a, const char* b, P c, P d, P e, P f, P g, P h, P i, P j)
{
  Record("TIFFClientOpen", CALLER);
  return ((P(*)(const char*, const char*, P, P, P, P, P, P, P, P))Next("TIFFClientOpen"))(a, b, c, d, e, f, g, h, i, j);
}
P itk_TIFFClientOpen(const char* a, const char* b, P c, P d, P e, P f, P g, P h, P i, P j)
{
  Record("itk_TIFFClientOpen", CALLER);
  return ((P(*)(const char*, const char*, P, P, P, P, P, P, P, P))Next("itk_TIFFClientOpen"))(a, b, c, d, e, f, g, h, i,
                                                                                              j);
}
P png_create_read_struct(const char* a, P b, P c, P d)
{
  Record("png_create_read_struct", CALLER);
  return ((P(*)(const char*, P, P, P))Next("png_create_read_struct"))(a, b, c, d);
}
/* Callers reach this through libjpeg's jpeg_create_decompress macro, which adds the version and
   the structure size; the macro itself is no symbol that could be wrapped. */
void jpeg_CreateDecompress(P a, int b, size_t c)
{
  Record("jpeg_CreateDecompress", CALLER);
  ((void (*)(P, int, size_t))Next("jpeg_CreateDecompress"))(a, b, c);
}
void jpeg_stdio_src(P a, FILE* b)
{
  Record("jpeg_stdio_src", CALLER);
  ((void (*)(P, FILE*))Next("jpeg_stdio_src"))(a, b);
}
P nifti_image_read(const char* a, int b)
{
  Record("nifti_image_read", CALLER);
  return ((P(*)(const char*, int))Next("nifti_image_read"))(a, b);
}
int itk_nrrdLoad(P a, const char* b, P c)
{
  Record("itk_nrrdLoad", CALLER);
  return ((int (*)(P, const char*, P))Next("itk_nrrdLoad"))(a, b, c);
}
int itk_nrrdRead(P a, FILE* b, P c)
{
  Record("itk_nrrdRead", CALLER);
  return ((int (*)(P, FILE*, P))Next("itk_nrrdRead"))(a, b, c);
}
int nrrdLoad(P a, const char* b, P c)
{
  Record("nrrdLoad", CALLER);
  return ((int (*)(P, const char*, P))Next("nrrdLoad"))(a, b, c);
}
int nrrdRead(P a, FILE* b, P c)
{
  Record("nrrdRead", CALLER);
  return ((int (*)(P, FILE*, P))Next("nrrdRead"))(a, b, c);
}
/* MetaImage::Read(char const*, bool, void*) and MetaObject::Read(char const*). */
bool _ZN9MetaImage4ReadEPKcbPv(P self, const char* a, bool b, P c)
{
  /* The C function bears the mangled C++ name, so the linker binds the method's calls to it; self
     takes the object pointer, which the ABI passes as a hidden first argument. */
  Record("MetaImage::Read", CALLER);
  return ((bool (*)(P, const char*, bool, P))Next("_ZN9MetaImage4ReadEPKcbPv"))(self, a, b, c);
}
bool _ZN10MetaObject4ReadEPKc(P self, const char* a)
{
  Record("MetaObject::Read", CALLER);
  return ((bool (*)(P, const char*))Next("_ZN10MetaObject4ReadEPKc"))(self, a);
}
/* gdcm::Reader::Read() and gdcm::ImageReader::Read(). */
bool _ZN4gdcm6Reader4ReadEv(P self)
{
  Record("gdcm::Reader::Read", CALLER);
  return ((bool (*)(P))Next("_ZN4gdcm6Reader4ReadEv"))(self);
}
bool _ZN4gdcm11ImageReader4ReadEv(P self)
{
  Record("gdcm::ImageReader::Read", CALLER);
  return ((bool (*)(P))Next("_ZN4gdcm11ImageReader4ReadEv"))(self);
}
P gzopen(const char* a, const char* b)
{
  Record("gzopen", CALLER);
  return ((P(*)(const char*, const char*))Next("gzopen"))(a, b);
}
/* Code built for large file offsets has its gzopen turned into this name by zlib's header, so
   wrapping gzopen alone would miss it. */
P gzopen64(const char* a, const char* b)
{
  Record("gzopen64", CALLER);
  return ((P(*)(const char*, const char*))Next("gzopen64"))(a, b);
}
P gzdopen(int a, const char* b)
{
  Record("gzdopen", CALLER);
  return ((P(*)(int, const char*))Next("gzdopen"))(a, b);
}
/* Recorded at every call, so one file read in pieces leaves several lines. */
int gzread(P a, P b, unsigned c)
{
  Record("gzread", CALLER);
  return ((int (*)(P, P, unsigned))Next("gzread"))(a, b, c);
}
