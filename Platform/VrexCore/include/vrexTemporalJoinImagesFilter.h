#ifndef VREXTEMPORALJOINIMAGESFILTER_H
#define VREXTEMPORALJOINIMAGESFILTER_H

#include "vrexImageSource.h"

#include <vector>

namespace vrex
{
// Joins n images of one time step each (same geometry, sizes, pixel type and
// channels) into one image of n time steps, input k being step k, with an
// ArbitraryTimeGeometry: step 0 spans [first min bound, max bound 0], step k
// [max bound k-1, max bound k]. The pixels are copied. Throws
// vrex::Exception for missing inputs, inputs that differ or have several
// time steps, a max-bound count other than the input count, and bounds that
// do not increase.
class VREXCORE_EXPORT TemporalJoinImagesFilter : public ImageSource
{
public:
  vrexClassMacro(TemporalJoinImagesFilter, ImageSource);
  vrexNewMacro(Self);

  void SetInput(unsigned int index, const Image* input);
  const Image* GetInput(unsigned int index) const;
  unsigned int GetNumberOfInputs() const { return static_cast<unsigned int>(m_Inputs.size()); }

  void SetFirstMinTimeBound(TimePointType bound);
  TimePointType GetFirstMinTimeBound() const { return m_FirstMinTimeBound; }
  void SetMaxTimeBounds(const std::vector<TimePointType>& bounds);
  const std::vector<TimePointType>& GetMaxTimeBounds() const { return m_MaxTimeBounds; }

protected:
  TemporalJoinImagesFilter();
  ~TemporalJoinImagesFilter() override;
  void GenerateData() override;
  itk::ModifiedTimeType GetInputsMTime() const override;

private:
  std::vector<Image::ConstPointer> m_Inputs;
  TimePointType m_FirstMinTimeBound = 0.0;
  std::vector<TimePointType> m_MaxTimeBounds;
};
} // namespace vrex

#endif
