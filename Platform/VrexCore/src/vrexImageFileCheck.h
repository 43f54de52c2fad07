#ifndef VREXIMAGEFILECHECK_H
#define VREXIMAGEFILECHECK_H

#include <itkImageIOBase.h>

#include <cstdint>
#include <string>

namespace vrex
{
namespace detail
{
// Bytes of physical memory of this machine; 0 when it cannot be told.
std::uint64_t PhysicalMemoryBytes();

// Bytes this process may allocate by its resource limits (address space,
// data); 0 when unlimited.
std::uint64_t ProcessMemoryLimitBytes();

// Throws vrex::Exception naming the file when data of this size, as a file's
// header claims it, does not fit in physical memory or in what this process
// may allocate by its limits.
void CheckFileDataFitsMemory(double bytes, const std::string& filePath, const std::string& what);

// Refuses, before ITK 5.2's readers see it, what they do not survive: a PNG
// signature without its IHDR chunk (libpng's error ends in abort()), MetaImage
// header lines with control bytes (MetaIO reads a key or value cut at a NUL
// byte), keys and text values beyond MetaIO's 254-character buffers, a broken
// ElementDataFile pattern, a CompressedDataSize or data that the data files
// (local, detached, listed or a pattern's; compressed at zlib's largest ratio)
// or the memory cannot hold, and compressed data (gzip files such as ".nii.gz", NRRD
// "encoding: gzip", MetaImage "CompressedData = True") that is not one whole
// zlib/gzip stream with sound check sums: ITK's readers fill a truncated
// stream with zeros without a word. Other files pass unchanged.
void CheckImageFileBeforeReading(const std::string& filePath);

// After the header is read: refuses an image that does not fit in memory,
// raw NRRD and NIfTI data that the file does not hold, and compressed NRRD
// and NIfTI data that decodes to fewer bytes than the header asks for.
void CheckImageIOAllocation(const itk::ImageIOBase& imageIO, const std::string& filePath);

} // namespace detail
} // namespace vrex

#endif
