/*
 * Image filters that compute their output on demand. The base class owns the output images and
 * runs GenerateData in Update only when the filter's settings or its inputs are newer than the
 * last run; setters take part by marking the filter modified. One filter cuts a single time step
 * and channel out of an image, the other joins images of one time step each into a series. Inputs
 * and parameters are set first, then Update is called, and only then does GetOutput hold the
 * result.
 */
#include "vrexImageSource.h"

#include "vrexImageTimeSelector.h"
#include "vrexProportionalTimeGeometry.h"
#include "vrexTemporalJoinImagesFilter.h"
#include "vrexArbitraryTimeGeometry.h"

#include <cmath>

namespace vrex
{
// ImageSource

ImageSource::ImageSource()
{
  SetNumberOfOutputs(1);
}

ImageSource::~ImageSource() = default;

void ImageSource::SetNumberOfOutputs(unsigned int count)
{
  // New slots need real images: resize alone would fill them with null pointers. After the loop
  // resize can only shrink, and the outputs that remain keep their identity.
  while (m_Outputs.size() < count)
    m_Outputs.push_back(Image::New());
  m_Outputs.resize(count);
}

// Does not run the filter; an index out of range gives null.
Image* ImageSource::GetOutput(unsigned int index)
{
  return index < m_Outputs.size() ? m_Outputs[index].GetPointer() : nullptr;
}

void ImageSource::Update()
{
  // Strictly older times are required: with the last run stamped 50, an input modified at 60
  // triggers a new run.
  if (m_Updated && GetMTime() < m_UpdateTime.GetMTime() && GetInputsMTime() < m_UpdateTime.GetMTime())
    return;
  GenerateData();
  // Stamped after GenerateData, so changes made during the run count as older. If it throws, the
  // stamp stays as it was and the next Update tries again.
  m_UpdateTime.Modified();
  m_Updated = true;
}

// ImageTimeSelector

ImageTimeSelector::ImageTimeSelector() = default;
ImageTimeSelector::~ImageTimeSelector() = default;

void ImageTimeSelector::SetInput(const Image* input)
{
  // Setting the same input again does not mark the filter modified, so the existing result stays
  // valid.
  if (m_Input.GetPointer() != input)
  {
    m_Input = input;
    this->Modified();
  }
}

void ImageTimeSelector::SetTimeNr(int timeStep)
{
  if (timeStep != m_TimeNr)
  {
    m_TimeNr = timeStep;
    this->Modified();
  }
}

void ImageTimeSelector::SetChannelNr(int channel)
{
  if (channel != m_ChannelNr)
  {
    m_ChannelNr = channel;
    this->Modified();
  }
}

itk::ModifiedTimeType ImageTimeSelector::GetInputsMTime() const
{
  // Without an input the time is 0, which never forces a run; the missing input is reported by
  // GenerateData.
  return m_Input ? m_Input->GetMTime() : 0;
}

void ImageTimeSelector::GenerateData()
{
  if (!m_Input || !m_Input->IsInitialized())
    vrexThrow() << "The time selector has no initialised input image.";
  const unsigned int steps = static_cast<unsigned int>(m_Input->GetTimeSteps());
  // Steps count from 0, so an image with 4 time steps accepts 0 to 3.
  if (m_TimeNr < 0 || static_cast<unsigned int>(m_TimeNr) >= steps)
    vrexThrow() << "Cannot select time step " << m_TimeNr << " of an image with " << steps << " time steps.";
  if (m_ChannelNr < 0 || static_cast<unsigned int>(m_ChannelNr) >= m_Input->GetNumberOfChannels())
    vrexThrow() << "Cannot select channel " << m_ChannelNr << " of an image with " << m_Input->GetNumberOfChannels()
                << " channels.";
  Image* output = GetOutput();
  const unsigned int spatial = m_Input->GetSpatialDimension();
  const unsigned int sizes[3] = { m_Input->GetDimension(0), m_Input->GetDimension(1),
                                  spatial == 3 ? m_Input->GetDimension(2) : 1 };
  output->Initialize(m_Input->GetPixelType(m_ChannelNr), spatial, sizes);

  const TimeGeometry* inputTime = m_Input->GetTimeGeometry();
  auto timeGeometry = ProportionalTimeGeometry::New();
  timeGeometry->Initialize(inputTime->GetGeometryForTimeStep(m_TimeNr), 1);
  const TimePointType duration = inputTime->GetMaximumTimePoint(m_TimeNr) - inputTime->GetMinimumTimePoint(m_TimeNr);
  // The step keeps its place in time: one lasting from 20 to 30 gives a first time point of 20 and
  // a duration of 10. A step of no length gets the duration 1.0 instead.
  timeGeometry->SetFirstTimePointAndStepDuration(inputTime->GetMinimumTimePoint(m_TimeNr), duration > 0 ? duration : 1.0);
  timeGeometry->Update();
  output->SetTimeGeometry(timeGeometry);
  // Whatever step and channel were chosen, they become step 0 and channel 0 of the output, which
  // has just one of each.
  output->SetVolumeItem(m_Input->GetVolumeData(m_TimeNr, m_ChannelNr), 0, 0);
}

// Answers a missing image or a step out of range with null, where the filter itself would throw.
// The returned smart pointer keeps the output alive after the local selector is gone.
Image::Pointer SelectImageByTimeStep(const Image* image, unsigned int timeStep)
{
  if (!image || !image->IsInitialized() || timeStep >= image->GetTimeSteps())
    return nullptr;
  auto selector = ImageTimeSelector::New();
  selector->SetInput(image);
  selector->SetTimeNr(static_cast<int>(timeStep));
  selector->Update();
  return selector->GetOutput();
}

// TemporalJoinImagesFilter

namespace
{
// Origin and matrix tolerances grow with the values of a, while that of the bounds is fixed. At an
// origin of 1000 a difference of about 0.001 still passes; at 0 only 0.000001 does.
bool SameGeometry(const BaseGeometry* a, const BaseGeometry* b)
{
  constexpr double tolerance = 1e-6;
  const auto& ma = a->GetIndexToWorldTransform()->GetMatrix();
  const auto& mb = b->GetIndexToWorldTransform()->GetMatrix();
  const Point3D oa = a->GetOrigin();
  const Point3D ob = b->GetOrigin();
  for (unsigned int r = 0; r < 3; ++r)
  {
    if (std::abs(oa[r] - ob[r]) > tolerance * (1 + std::abs(oa[r])))
      return false;
    for (unsigned int c = 0; c < 3; ++c)
      if (std::abs(ma[r][c] - mb[r][c]) > tolerance * (1 + std::abs(ma[r][c])))
        return false;
  }
  for (unsigned int i = 0; i < 6; ++i)
    if (std::abs(a->GetBounds()[i] - b->GetBounds()[i]) > tolerance)
      return false;
  return true;
}
} // namespace

TemporalJoinImagesFilter::TemporalJoinImagesFilter() = default;
TemporalJoinImagesFilter::~TemporalJoinImagesFilter() = default;

// Inputs may be set in any order. Setting index 2 first makes three slots with 0 and 1 null, and
// GenerateData refuses to run until these are filled.
void TemporalJoinImagesFilter::SetInput(unsigned int index, const Image* input)
{
  if (m_Inputs.size() <= index)
    m_Inputs.resize(index + 1);
  m_Inputs[index] = input;
  this->Modified();
}

const Image* TemporalJoinImagesFilter::GetInput(unsigned int index) const
{
  return index < m_Inputs.size() ? m_Inputs[index].GetPointer() : nullptr;
}

void TemporalJoinImagesFilter::SetFirstMinTimeBound(TimePointType bound)
{
  if (bound != m_FirstMinTimeBound)
  {
    m_FirstMinTimeBound = bound;
    this->Modified();
  }
}

// Entry k is the end of time step k. The count is checked against the inputs only in GenerateData,
// so bounds may be set before the images.
void TemporalJoinImagesFilter::SetMaxTimeBounds(const std::vector<TimePointType>& bounds)
{
  m_MaxTimeBounds = bounds;
  this->Modified();
}

itk::ModifiedTimeType TemporalJoinImagesFilter::GetInputsMTime() const
{
  itk::ModifiedTimeType time = 0;
  // The newest input decides; empty slots are skipped here and reported by GenerateData.
  for (const auto& input : m_Inputs)
    if (input && input->GetMTime() > time)
      time = input->GetMTime();
  return time;
}

// All checks come before the output is touched, so a refused join leaves the result of an earlier
// run as it was.
void TemporalJoinImagesFilter::GenerateData()
{
  if (m_Inputs.empty())
    vrexThrow() << "Cannot join images: no input is set.";
  for (std::size_t k = 0; k < m_Inputs.size(); ++k)
  {
    if (!m_Inputs[k] || !m_Inputs[k]->IsInitialized())
      vrexThrow() << "Cannot join images: input " << k << " is missing or not an initialised image.";
    if (m_Inputs[k]->GetTimeSteps() != 1)
      vrexThrow() << "Cannot join images: input " << k << " has " << m_Inputs[k]->GetTimeSteps()
                  << " time steps instead of one.";
  }
  if (m_MaxTimeBounds.size() != m_Inputs.size())
    vrexThrow() << "Cannot join images: " << m_MaxTimeBounds.size() << " max time bounds are given for "
                << m_Inputs.size() << " inputs.";
  TimePointType previous = m_FirstMinTimeBound;
  for (std::size_t k = 0; k < m_MaxTimeBounds.size(); ++k)
  {
    // Bounds must be finite and strictly rising. From a first bound of 0, the maxima 10 and 25
    // give steps 0 to 10 and 10 to 25, while 10 and 10 are refused at step 1.
    if (!std::isfinite(m_MaxTimeBounds[k]) || !std::isfinite(previous) || !(m_MaxTimeBounds[k] > previous))
      vrexThrow() << "Cannot join images: the time bound " << m_MaxTimeBounds[k] << " of step " << k
                  << " does not lie above the previous bound " << previous << ".";
    previous = m_MaxTimeBounds[k];
  }

  const Image* first = m_Inputs[0];
  // Input 0 is the reference because the output takes its pixel type, channel count and geometry
  // from it.
  for (std::size_t k = 1; k < m_Inputs.size(); ++k)
  {
    const Image* input = m_Inputs[k];
    if (input->GetNumberOfChannels() != first->GetNumberOfChannels())
      vrexThrow() << "Cannot join images: input " << k << " has another number of channels than input 0.";
    for (unsigned int n = 0; n < first->GetNumberOfChannels(); ++n)
      if (input->GetPixelType(n) != first->GetPixelType(n))
        vrexThrow() << "Cannot join images: input " << k << " has the pixel type "
                    << input->GetPixelType(n).GetTypeAsString() << " instead of "
                    << first->GetPixelType(n).GetTypeAsString() << ".";
    if (input->GetSpatialDimension() != first->GetSpatialDimension() ||
        input->GetDimension(0) != first->GetDimension(0) || input->GetDimension(1) != first->GetDimension(1) ||
        input->GetDimension(2) != first->GetDimension(2))
      vrexThrow() << "Cannot join images: input " << k << " differs in size from input 0.";
    if (!SameGeometry(input->GetGeometry(0), first->GetGeometry(0)))
      vrexThrow() << "Cannot join images: the geometry of input " << k << " differs from that of input 0.";
  }

  auto timeGeometry = ArbitraryTimeGeometry::New();
  TimePointType minimum = m_FirstMinTimeBound;
  for (std::size_t k = 0; k < m_Inputs.size(); ++k)
  {
    // Each step starts where the previous one ends, leaving no gaps. Geometry differences within
    // the tolerance of SameGeometry vanish here, as every step gets a clone of input 0's geometry.
    timeGeometry->AppendNewTimeStepClone(first->GetGeometry(0), minimum, m_MaxTimeBounds[k]);
    minimum = m_MaxTimeBounds[k];
  }
  Image* output = GetOutput();
  output->Initialize(first->GetPixelType(0), *timeGeometry, first->GetNumberOfChannels());
  for (std::size_t k = 0; k < m_Inputs.size(); ++k)
    for (unsigned int n = 0; n < first->GetNumberOfChannels(); ++n)
    {
      // Each input has only time step 0, and input k fills time step k of the output, channel by
      // channel.
      auto item = m_Inputs[k]->GetVolumeData(0, static_cast<int>(n));
      output->SetVolume(item->GetData(), static_cast<int>(k), static_cast<int>(n), item->GetSize());
    }
}
} // namespace vrex
