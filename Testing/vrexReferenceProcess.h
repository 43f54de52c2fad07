#ifndef VREXREFERENCEPROCESS_H
#define VREXREFERENCEPROCESS_H

// The format readers of Debian's python3 (nibabel, pydicom with its own
// decoders, PIL, tifffile, teem's unu) in one long-lived child process
// (Testing/vrexReferenceProcess.py), for tests and fuzz targets that ask
// about many files: one python start for all of them. Not thread-safe: one
// request at a time.

#include "vrexReferenceReaders.h"

#include <string>
#include <sys/types.h>

namespace vrex::testing
{
  class ReferenceProcess
  {
  public:
    /** The process starts with the first request. */
    ReferenceProcess() = default;
    ~ReferenceProcess();
    ReferenceProcess(const ReferenceProcess&) = delete;
    ReferenceProcess& operator=(const ReferenceProcess&) = delete;

    /** The file as the reader reads it ("nibabel", "pydicom", "pydicom-pil",
     *  "pydicom-series", "pil", "tifffile", "tifffile-white" (min-is-white grey inverted), "tifffile-palette" (indices as colours), "unu"; see the script). A reader
     *  that does not answer within timeoutSeconds is ended (and started
     *  again with the next request): the answer is a failed read saying so. */
    ReferenceImage Read(const std::string& reader, const std::string& path, int timeoutSeconds = 60);

    /** The path of the script. */
    static std::string Script();

  private:
    bool Start();
    void Stop();
    pid_t m_Child = -1;
    int m_ToChild = -1;
    int m_FromChild = -1;
    std::string m_Pending;
  };

  /** The process of this program, for callers that share one (fuzz targets). */
  ReferenceProcess& SharedReferenceProcess();

  /** Whether a failed read is the reader's lack of a feature the file needs
   *  (a codec, a pixel layout: its error starts with "unsupported:"), so
   *  that it says nothing about the file. */
  bool LacksFeature(const ReferenceImage& read);

  /** Where two reads of one file part in size, components or values (values
   *  within tolerance relative to their size, NaN equal to NaN), geometry
   *  left aside; empty where they agree. */
  std::string ValueDifference(const ReferenceImage& a, const ReferenceImage& b, double tolerance);

  /** A palette of greys is colour to one reader and grey to another (PIL
   *  opens such a BMP as grey): the same pixels. The image's three equal
   *  components as one where the other read has one; else the image as it
   *  is. */
  ReferenceImage GreyWhereChannelsAgree(ReferenceImage image, const ReferenceImage& other);
}

#endif
