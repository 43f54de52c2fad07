#ifndef VREXIMAGESOURCE_H
#define VREXIMAGESOURCE_H

#include "vrexImage.h"

#include <itkTimeStamp.h>

#include <vector>

namespace vrex
{
// Base of filters that produce images. The output objects exist from the
// start and are filled in place by Update(), which runs GenerateData() when
// the filter or an input changed since the last run (no pipeline beyond
// that). Errors of GenerateData propagate as exceptions.
class VREXCORE_EXPORT ImageSource : public itk::Object
{
public:
  vrexClassMacro(ImageSource, itk::Object);

  virtual void Update();
  void UpdateLargestPossibleRegion() { Update(); }

  Image* GetOutput() { return GetOutput(0); }
  const Image* GetOutput() const { return m_Outputs.empty() ? nullptr : m_Outputs[0].GetPointer(); }
  // Null beyond the outputs.
  Image* GetOutput(unsigned int index);
  unsigned int GetNumberOfOutputs() const { return static_cast<unsigned int>(m_Outputs.size()); }

protected:
  ImageSource();
  ~ImageSource() override;

  virtual void GenerateData() = 0;
  // The newest modification time of the inputs.
  virtual itk::ModifiedTimeType GetInputsMTime() const = 0;
  void SetNumberOfOutputs(unsigned int count);

private:
  std::vector<Image::Pointer> m_Outputs;
  itk::TimeStamp m_UpdateTime;
  bool m_Updated = false;
};
} // namespace vrex

#endif
