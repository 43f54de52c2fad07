#ifndef VREXDICOMHELPERWORK_H
#define VREXDICOMHELPERWORK_H

#include "vrexDICOMFileHeader.h"
#include "vrexReaderProcess.h"

#include <cstddef>
#include <string>

namespace vrex
{
namespace detail
{
// The work the DICOM reader has its helper program do (see
// vrexReaderProcess.h): a request names a task and its arguments, the
// answer is an encoded DICOMFileHeader or the pixels. The reader builds
// requests, the helper answers them with AnswerDICOMRequest.

// The header of the file at path (its tags when withTags) and, for a file
// with pixel data, ITK's image information when withImageInformation.
std::string HeaderRequest(const std::string& path, bool withTags, bool withImageInformation);

// The header, tags and image information of the file at path when it
// belongs to the series seriesInstanceUID; an empty answer when it belongs
// to another; the problem of a damaged file.
std::string SeriesMemberRequest(const std::string& path, const std::string& seriesInstanceUID);

// The sliceBytes bytes of pixels of the file of header, as ITK's GDCM image
// IO reads them; converted to the component type component (an
// itk::IOComponentEnum, FLOAT or DOUBLE) where that is given and differs
// from ITK's (slices whose rescale makes ITK choose another type), so that
// every slice of a series arrives in one type. The file is slice slot of
// the slots slices of one batch of such requests, in order: they go into one
// block of shared memory, slots x sliceBytes, at slot x sliceBytes (made
// once the first slice has been decoded). The last slice's answer carries
// the block, sealed against writing, the others' nothing.
std::string PixelsRequest(const DICOMFileHeader& header, std::size_t sliceBytes, int component, std::size_t slot,
                          std::size_t slots);

// The bytes of one value of the component type (an itk::IOComponentEnum);
// 0 for one without a fixed size.
std::size_t DICOMComponentBytes(int component);

// The answer to one of the requests above; throws a std::exception naming
// the fault.
IsolatedAnswer AnswerDICOMRequest(const std::string& request);
} // namespace detail
} // namespace vrex

#endif
