#ifndef VREXDICOMSERIESGROUPS_H
#define VREXDICOMSERIESGROUPS_H

#include "vrexDICOMFileHeader.h"

#include <string>
#include <vector>

namespace vrex
{
namespace dicom
{
// Which files of a folder are the slices of one image, and how a slice is
// sized: one rule for what a series is (its echo and image type apart,
// copies of one image once) and one for the pixel size of every kind of
// image. Plain functions; their warnings go to the calling thread's read.

// Whether the frames of a multi-frame file are the time steps of one 2D
// image (a cine) rather than slices: ultrasound, multi-frame secondary
// capture and X-ray angiography or fluoroscopy objects without an Image
// Position, their values as stored or rescaled.
bool IsCine(const detail::DICOMFileHeader& header);

// Sets the slice's pixel spacing by the one rule for every kind of image
// (see the definition); returns the warning that says where it is not the
// Pixel Spacing (0028,0030), empty where it is.
std::string SetTruePixelSpacing(detail::DICOMFileHeader& header);

// The slices of given's series among the members of its folder's scan, by
// file name: given and the files of its echo and image type that can be
// slices of one image with it, copies of one image once; warnings name the
// other echoes and image types, the files of another grid, the copies and
// the SOP Instance UIDs that files of several positions share.
std::vector<detail::DICOMFileHeader> GroupWithGiven(std::vector<detail::DICOMFileHeader> members,
                                                    const detail::DICOMFileHeader& given);
} // namespace dicom
} // namespace vrex

#endif
