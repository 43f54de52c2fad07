/*
 * Serialises an image by handing its type and the ".nrrd" extension to SerializeWithFileIO.
 */
#include "vrexImageSerializer.h"

#include <vrexImage.h>

namespace vrex
{
ImageSerializer::ImageSerializer() = default;
ImageSerializer::~ImageSerializer() = default;

std::string ImageSerializer::Serialize()
{
  return SerializeWithFileIO<Image>(".nrrd");
}
} // namespace vrex
