#ifndef VREXIMAGEREADERPROCESS_H
#define VREXIMAGEREADERPROCESS_H

#include "vrexCoreExports.h"
#include "vrexImage.h"
#include "vrexItkImageIO.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vrex
{
namespace detail
{
// The reading of image files by ITK's image IOs in the reader process (see
// vrexReaderProcess.h): this program sends the file's path, the helper
// program VrexImageReaderHelper runs the file checks and ITK's reader, and
// answers the image's header with its pixels in shared memory, which
// becomes the image's pixel block here. What the read logs in the helper is
// logged here, in order.

// The pixel block of pixels pixels of pixelType that a read decodes into.
using PixelMemory = std::function<ImageDataItem::Pointer(const PixelType& pixelType, std::size_t pixels)>;

// An image's pixel type and geometry as InitializeByItkMetaData takes them.
struct ImageLayout
{
  PixelType pixelType = PixelType(itk::IOPixelEnum::SCALAR, itk::IOComponentEnum::UCHAR, 1);
  unsigned int dimension = 0;
  std::vector<std::size_t> size;
  std::vector<double> origin;
  std::vector<double> spacing;
  std::vector<double> direction;
};

// The read itself, in this process: the checks, ITK's header and pixels
// (into memory from allocate, or the image's own block when it is empty),
// the string metadata. Throws vrex::Exception naming the file.
// The image's layout goes into layout when given.
Image::Pointer DecodeImageFile(const std::string& path, ItkImageIO::MetaData& metaData, const PixelMemory& allocate,
                               ImageLayout* layout = nullptr);
// What follows the read wherever it ran: the time bounds of the metadata,
// the refusal of steps of no length.
void CompleteImageFileRead(const std::string& path, Image* image, const ItkImageIO::MetaData& metaData);
// The header's metadata and size in this process; false when no ITK image
// IO reads it.
bool ReadImageFileHeader(const std::string& path, ItkImageIO::MetaData& metaData, double& voxels, double& bytes);

// DecodeImageFile in the reader process; a helper that ends or stalls on
// the file is a refusal naming the file and what happened.
Image::Pointer ReadImageFileInReaderProcess(const std::string& path, ItkImageIO::MetaData& metaData);
// ReadImageFileHeader in the reader process (false also when it stops).
bool ReadImageFileHeaderInReaderProcess(const std::string& path, ItkImageIO::MetaData& metaData, double& voxels,
                                        double& bytes);

// For the fuzz programs: the reads of ReadImageFileInReaderProcess and
// ReadImageFileHeaderInReaderProcess answered in this process, by the
// helper's own request handler (see AnswerRequestsInThisProcess).
VREXCORE_EXPORT void AnswerImageReadsInThisProcess();

// The helper program's main: serves read requests until its parent lets
// it go.
VREXCORE_EXPORT int ServeImageReaderRequests();
} // namespace detail
} // namespace vrex

#endif
