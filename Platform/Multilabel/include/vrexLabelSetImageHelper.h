#ifndef VREXLABELSETIMAGEHELPER_H
#define VREXLABELSETIMAGEHELPER_H

#include "vrexLabelSetImage.h"
#include "vrexMultilabelExports.h"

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
} // namespace vrex

#endif
