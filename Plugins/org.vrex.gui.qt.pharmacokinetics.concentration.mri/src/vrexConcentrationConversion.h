#ifndef VREXCONCENTRATIONCONVERSION_H
#define VREXCONCENTRATIONCONVERSION_H

#include <vrexDataNode.h>
#include <vrexDataStorage.h>
#include <vrexImage.h>

#include <string>

namespace vrex
{
// The 3D conversion of the concentration converter: image S against the
// baseline image B, per voxel, with ITK's BinaryFunctorImageFilter (both as
// double images): absolute (S - B)·k; relative (S - B)·k/B, exactly 0 where
// B = 0; neither: no image (null). ITK refuses images on different grids
// ("Inputs do not occupy the same physical space!"), which leaves here as
// its exception. The result is a double image with the ITK image's geometry.
Image::Pointer ConvertConcentration3D(const Image* image, const Image* baseline, bool absolute, bool relative,
                                      double factor);

// Adds the image as a visible node of that name below the parent (null:
// top level) and answers the node. A null image raises vrex::Exception
// "Cannot generate concentration node. Passed image is null. parameter
// name: " and adds nothing.
DataNode::Pointer AddConcentrationNode(DataStorage* storage, Image* image, const std::string& name,
                                       DataNode* parent);
} // namespace vrex

#endif
