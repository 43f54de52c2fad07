#ifndef VREXIMAGETIMESELECTOR_H
#define VREXIMAGETIMESELECTOR_H

#include "vrexImageSource.h"

namespace vrex
{
// One time step (and channel) of an image as an image of the spatial
// dimension with one time step: it shares the step's pixel buffer (no copy),
// has a copy of the step's geometry and its time bounds, and the channel's
// pixel type. Throws vrex::Exception for a missing input, time step or
// channel.
class VREXCORE_EXPORT ImageTimeSelector : public ImageSource
{
public:
  vrexClassMacro(ImageTimeSelector, ImageSource);
  vrexNewMacro(Self);

  void SetInput(const Image* input);
  const Image* GetInput() const { return m_Input; }
  void SetTimeNr(int timeStep);
  int GetTimeNr() const { return m_TimeNr; }
  void SetChannelNr(int channel);
  int GetChannelNr() const { return m_ChannelNr; }

protected:
  ImageTimeSelector();
  ~ImageTimeSelector() override;
  void GenerateData() override;
  itk::ModifiedTimeType GetInputsMTime() const override;

private:
  Image::ConstPointer m_Input;
  int m_TimeNr = 0;
  int m_ChannelNr = 0;
};

// Time step t of image as its own image (shared pixels); null for a null
// image or a step beyond its end.
VREXCORE_EXPORT Image::Pointer SelectImageByTimeStep(const Image* image, unsigned int timeStep);
} // namespace vrex

#endif
