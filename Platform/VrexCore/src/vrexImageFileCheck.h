#ifndef VREXIMAGEFILECHECK_H
#define VREXIMAGEFILECHECK_H

#include <itkImageIOBase.h>

#include <cstdint>
#include <string>

namespace vrex
{
namespace detail
{
// Throws vrex::Exception naming the file when data of this size, as a file's
// header claims it, does not fit in the memory this program may still take
// (MemoryLeftBytes, vrexMemoryLimit.h).
void CheckFileDataFitsMemory(double bytes, const std::string& filePath, const std::string& what);

// Whether the file, by our own look at its name and first bytes, is of a
// format family that one of ITK's image IOs (not GDCM's) reads; no ITK code
// sees the file.
bool IsImageFileOfItkFamily(const std::string& filePath);

// The ITK image IO of the file's family, chosen by our own look at the file;
// throws vrex::Exception naming the file for a DICOM file (the DICOM reader's)
// and a file of no known family. Call CheckImageFileBeforeReading, then
// ConfirmImageIO, before the IO reads anything.
itk::ImageIOBase::Pointer ChooseImageIO(const std::string& filePath);

// After the checks: refuses the file where the chosen IO does not take it.
void ConfirmImageIO(itk::ImageIOBase& imageIO, const std::string& filePath);

// Whether the file is a BMP of 32-bit pixels whose fourth byte the format
// leaves unused: its image is RGB, whereas ITK's reader gives four components.
bool BmpFourthByteIsUnused(const std::string& filePath);

// Refuses, before ITK 5.2's readers see it, what they do not survive: a PNG
// that libpng cannot decode (its errors end in abort()), MetaImage header
// lines with control bytes, keys and text values beyond MetaIO's buffers, a
// broken ElementDataFile pattern, a CompressedDataSize or data that the data
// files or the memory cannot hold; BMP, JPEG and TIFF files in full (header,
// codec, data within the codec's ratio). Other files pass unchanged.
void CheckImageFileBeforeReading(const std::string& filePath);

// The IO's ReadImageInformation, and the geometry and type the format means
// where ITK 5.2's reader departs from it: a NIfTI sform orthonormal within a
// tolerance (a sheared one refused by name), teem's NRRD time axes beside a
// 3D space and 2D slices of a 3D space, VTK's ASCII colour scalars as
// unsigned char. ITK's exceptions pass; refusals become vrex::Exception
// naming the file.
void ReadImageInformation(itk::ImageIOBase& imageIO, const std::string& filePath);

// After the header is read: refuses an image that does not fit in memory and
// image data that the files do not hold, for every format the reader offers
// (raw data present in full; compressed data a sound stream within its
// codec's ratio that decodes to the full size; text data with all its
// values). With decodedByCaller, compressed data that the caller takes from
// DecodeImageData is left to that.
void CheckImageIOAllocation(const itk::ImageIOBase& imageIO, const std::string& filePath,
                            bool decodedByCaller = false);

// Whether DecodeImageData can decode the image data of the file: one-component
// NIfTI-1 and float or scaled Analyze, scaled complex NIfTI-1, gzip NRRD (a component axis gathered into the pixels as ITK's
// reader does), compressed MetaImage in one data file, GIPL.gz.
bool CanDecodeImageData(const itk::ImageIOBase& imageIO, const std::string& filePath);

// Decodes such data straight into buffer (bytes long), testing its check sums
// on the way: the file's compressed data is decoded once. Throws
// vrex::Exception naming the file for a damaged or short stream.
void DecodeImageData(const itk::ImageIOBase& imageIO, const std::string& filePath, void* buffer,
                     std::uint64_t bytes);

// The milliseconds of one unit of the reader's fourth axis (NIfTI: by its
// xyzt_units, unknown taken as seconds); 1 for formats without a time unit.
// Throws vrex::Exception naming the file for a fourth axis that is no time.
double TimeUnitInMilliseconds(const itk::ImageIOBase& imageIO, const std::string& filePath);

// Warns of what the read of the file's header left out (ImageJ keys of no
// rule, resolution tags without a unit, ...), one warning a note.
void WarnOfReadNotes(const itk::ImageIOBase& imageIO, const std::string& filePath);

} // namespace detail
} // namespace vrex

#endif
