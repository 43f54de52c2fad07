/*
 * Holds the defaulted constructor and destructor of the mask generators' base.
 */
#include "vrexMaskGenerator.h"

namespace vrex
{
MaskGenerator::MaskGenerator() = default;
MaskGenerator::~MaskGenerator() = default;
} // namespace vrex
