#ifndef VREXDESCRIPTIONPARAMETERIMAGEGENERATORBASE_H
#define VREXDESCRIPTIONPARAMETERIMAGEGENERATORBASE_H

#include "vrexPharmacokineticsExports.h"

#include <vrexCommon.h>
#include <vrexImage.h>

#include <itkObject.h>

#include <map>

namespace vrex
{
// Base of the description parameter generators. Generate() blocks and
// sends from the calling thread itk::InitializeEvent, itk::StartEvent (once
// the inputs are checked), itk::ProgressEvent (GetProgress() 0 to 1, at
// least every 1 %) and itk::EndEvent. A failure throws vrex::Exception,
// sends no EndEvent and keeps the previous images.
class VREXPHARMACOKINETICS_EXPORT DescriptionParameterImageGeneratorBase : public itk::Object
{
public:
  vrexClassMacro(DescriptionParameterImageGeneratorBase, itk::Object);

  using ParameterImageMapType = std::map<std::string, Image::Pointer>;

  void Generate();
  double GetProgress() const { return m_Progress; }
  // One 3D double image per output name.
  ParameterImageMapType GetParameterImages() const { return m_ParameterImages; }

  // Worker threads; 0 (the default): ITK's global default.
  itkSetMacro(NumberOfThreads, unsigned int);
  itkGetConstMacro(NumberOfThreads, unsigned int);

protected:
  DescriptionParameterImageGeneratorBase();
  ~DescriptionParameterImageGeneratorBase() override;
  // Checks the inputs, calls SignalStart, computes the images.
  virtual ParameterImageMapType DoGenerate() = 0;
  void SignalStart();
  void SignalProgress(double progress);

private:
  double m_Progress = 0.0;
  unsigned int m_NumberOfThreads = 0;
  ParameterImageMapType m_ParameterImages;
};
} // namespace vrex

#endif
