#ifndef VREXMASKEDDYNAMICIMAGESTATISTICSGENERATOR_H
#define VREXMASKEDDYNAMICIMAGESTATISTICSGENERATOR_H

#include "vrexModelFitExports.h"

#include <vrexCommon.h>
#include <vrexImage.h>

#include <itkArray.h>
#include <itkObject.h>

namespace vrex
{
// The mean curve of a region of a dynamic image: per time step the mean of
// the voxels whose mask value (step 0, any scalar type) is > 0. Without a
// mask every voxel counts. Generate refuses a missing image, a mask on
// another grid ("Must have the same geometry") and a mask with no voxel
// inside, with a vrex::Exception.
class VREXMODELFIT_EXPORT MaskedDynamicImageStatisticsGenerator : public itk::Object
{
public:
  vrexClassMacro(MaskedDynamicImageStatisticsGenerator, itk::Object);
  vrexNewMacro(Self);

  using ResultType = itk::Array<double>;

  void SetMask(const Image* mask);
  void SetDynamicImage(const Image* image);
  void Generate();
  // One value per time step; empty before Generate.
  const ResultType& GetMean() const { return m_Mean; }
  const ResultType& GetMaximum() const { return m_Maximum; }
  const ResultType& GetMinimum() const { return m_Minimum; }

protected:
  MaskedDynamicImageStatisticsGenerator();
  ~MaskedDynamicImageStatisticsGenerator() override;

private:
  Image::ConstPointer m_Mask;
  Image::ConstPointer m_DynamicImage;
  ResultType m_Mean;
  ResultType m_Maximum;
  ResultType m_Minimum;
};
} // namespace vrex

#endif
