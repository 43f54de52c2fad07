/*
 * Derives an arterial input function from a dynamic image by averaging the masked voxels at each
 * time step and rescaling the mean by the hematocrit level. The curve and its time grid are
 * fetched by separate calls, and both are worked out anew on each call. The time grid needs the
 * dynamic image but no mask.
 */
#include "vrexAterialInputFunctionGenerator.h"

#include <vrexExtractTimeGrid.h>
#include <vrexMaskedDynamicImageStatisticsGenerator.h>

namespace vrex
{
const double AterialInputFunctionGenerator::DEFAULT_HEMATOCRIT_LEVEL = 0.45;

AterialInputFunctionGenerator::AterialInputFunctionGenerator() = default;
AterialInputFunctionGenerator::~AterialInputFunctionGenerator() = default;

void AterialInputFunctionGenerator::SetHCL(double level)
{
  m_HCL = level;
  this->Modified();
}

void AterialInputFunctionGenerator::SetMask(const Image* mask)
{
  m_Mask = mask;
  this->Modified();
}

void AterialInputFunctionGenerator::SetDynamicImage(const Image* image)
{
  m_DynamicImage = image;
  this->Modified();
}

itk::Array<double> AterialInputFunctionGenerator::GetAterialInputFunction()
{
  // The negated test also rejects NaN, and excluding 1 keeps the division below finite.
  if (!(m_HCL >= 0.0 && m_HCL < 1.0))
    vrexThrow() << "The hematocrit level must lie within [0, 1), not " << m_HCL << ".";
  if (!m_Mask)
    vrexThrow() << "The arterial input function needs a mask.";
  if (!m_DynamicImage)
    vrexThrow() << "The arterial input function needs a dynamic image.";
  auto statistics = MaskedDynamicImageStatisticsGenerator::New();
  statistics->SetMask(m_Mask);
  statistics->SetDynamicImage(m_DynamicImage);
  statistics->Generate();
  itk::Array<double> aif = statistics->GetMean();
  // Converts a whole-blood value to plasma: at a level of 0.45, a mean of 1.1 becomes 1.1 / 0.55 =
  // 2.
  aif /= (1.0 - m_HCL);
  return aif;
}

itk::Array<double> AterialInputFunctionGenerator::GetAterialInputFunctionTimeGrid()
{
  if (!m_DynamicImage)
    vrexThrow() << "The arterial input function needs a dynamic image.";
  return ExtractTimeGrid(m_DynamicImage);
}
} // namespace vrex
