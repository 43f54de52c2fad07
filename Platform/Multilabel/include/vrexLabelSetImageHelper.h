#ifndef VREXLABELSETIMAGEHELPER_H
#define VREXLABELSETIMAGEHELPER_H

#include "vrexLabelSetImage.h"
#include "vrexMultilabelExports.h"

#include <string>

namespace vrex
{
// A mask of one label over every time step, with the label set's geometry
// and time geometry. The pixels come from the layer of the label's group
// (from the active layer for a value no label has). With createBinaryMap
// the mask is unsigned char, 1 where the layer holds the value and 0
// elsewhere; otherwise it is unsigned short and holds the value itself
// there. Throws vrex::Exception for a null or uninitialised label set or one
// whose pixel type is not the label pixel type.
VREXMULTILABEL_EXPORT Image::Pointer CreateLabelMask(const LabelSetImage* labelSetImage,
                                                     LabelSetImage::LabelValueType labelValue,
                                                     bool createBinaryMap = true);

// A segmentation of a mask or label image read from an ordinary image file
// (NIfTI, NRRD without label-set metadata): one layer holding the image's
// values, with the same geometry and time steps, and one label per distinct
// non-zero value (named "Label <value>", default colours). The image must
// have one scalar channel whose values are whole numbers from 0 to 65535;
// anything else (a grey-value image, say) is refused with vrex::Exception
// naming the image (name) and the first offending value. Null or
// uninitialised images are refused too.
VREXMULTILABEL_EXPORT LabelSetImage::Pointer ConvertImageToLabelSetImage(const Image* image,
                                                                         const std::string& name);
} // namespace vrex

#endif
