#include "vrexLevelWindow.h"

#include "vrexBaseProperty.h"
#include "vrexException.h"
#include "vrexImage.h"

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace vrex
{
namespace
{
void CheckFinite(ScalarType a, ScalarType b, const char* what)
{
  if (!std::isfinite(a) || !std::isfinite(b))
    vrexThrow() << "Cannot set the level window " << what << " to the non-finite values " << a << ", " << b << ".";
}

// Bounds whose distance is a number: a window or range wider than the
// largest double would have an infinite width.
void CheckFiniteSpan(ScalarType lower, ScalarType upper, const char* what)
{
  CheckFinite(lower, upper, what);
  if (!std::isfinite(upper - lower))
    vrexThrow() << "Cannot set the level window " << what << " to " << lower << ", " << upper
                << ": the distance between them is too large for a number.";
}
} // namespace

LevelWindow::LevelWindow(ScalarType level, ScalarType window)
{
  CheckFinite(level, window, "level and window");
  window = std::abs(window);
  m_LowerWindowBound = level - window / 2.0;
  m_UpperWindowBound = level + window / 2.0;
  CheckFiniteSpan(m_LowerWindowBound, m_UpperWindowBound, "window bounds");
  m_RangeMin = m_LowerWindowBound;
  m_RangeMax = m_UpperWindowBound;
}

ScalarType LevelWindow::GetLevel() const
{
  const ScalarType sum = m_LowerWindowBound + m_UpperWindowBound;
  // Bounds near the largest number of one sign have a sum beyond it.
  return std::isfinite(sum) ? sum / 2.0 : m_LowerWindowBound / 2.0 + m_UpperWindowBound / 2.0;
}

ScalarType LevelWindow::GetWindow() const
{
  return m_UpperWindowBound - m_LowerWindowBound;
}

void LevelWindow::SetLevelWindow(ScalarType level, ScalarType window)
{
  CheckFinite(level, window, "level and window");
  window = std::abs(window);
  SetWindowBounds(level - window / 2.0, level + window / 2.0);
}

void LevelWindow::SetWindowBounds(ScalarType lower, ScalarType upper)
{
  CheckFiniteSpan(lower, upper, "window bounds");
  // The range grows to hold the window, and must stay finite as well.
  CheckFiniteSpan(std::min(m_RangeMin, std::min(lower, upper)), std::max(m_RangeMax, std::max(lower, upper)), "range");
  if (lower > upper)
    std::swap(lower, upper);
  m_LowerWindowBound = lower;
  m_UpperWindowBound = upper;
  m_RangeMin = std::min(m_RangeMin, lower);
  m_RangeMax = std::max(m_RangeMax, upper);
}

void LevelWindow::SetRangeMinMax(ScalarType minimum, ScalarType maximum)
{
  CheckFiniteSpan(minimum, maximum, "range");
  if (minimum > maximum)
    std::swap(minimum, maximum);
  m_RangeMin = minimum;
  m_RangeMax = maximum;
  if (m_UpperWindowBound < minimum || m_LowerWindowBound > maximum)
  {
    m_LowerWindowBound = minimum;
    m_UpperWindowBound = maximum;
    return;
  }
  m_LowerWindowBound = std::max(m_LowerWindowBound, minimum);
  m_UpperWindowBound = std::min(m_UpperWindowBound, maximum);
}

void LevelWindow::SetAuto(const Image* image)
{
  if (!image || !image->IsInitialized())
    vrexThrow() << "Cannot set a level window from a null or uninitialised image.";
  ScalarType minimum = 0;
  ScalarType maximum = 255;
  const PixelType pixelType = image->GetPixelType(0);
  // 8-bit images, grey or colour, span the whole unsigned char range.
  const bool unsignedCharScalars =
    image->GetNumberOfChannels() == 1 && pixelType.GetComponentType() == itk::IOComponentEnum::UCHAR;
  if (!unsignedCharScalars)
  {
    const int steps = static_cast<int>(image->GetTimeSteps());
    image->ScalarRange(0, minimum, maximum);
    for (int t = 1; t < steps; ++t)
    {
      ScalarType stepMinimum = 0, stepMaximum = 0;
      image->ScalarRange(t, stepMinimum, stepMaximum);
      minimum = std::min(minimum, stepMinimum);
      maximum = std::max(maximum, stepMaximum);
    }
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
      vrexThrow() << "Cannot set a level window from an image with non-finite values.";
    CheckFiniteSpan(minimum, maximum, "range");
    if (maximum <= minimum)
      maximum = minimum + 1;
  }
  m_RangeMin = minimum;
  m_RangeMax = maximum;
  m_LowerWindowBound = minimum;
  m_UpperWindowBound = maximum;
}

namespace
{
// Values sampled at most for the quantiles, over all the steps sampled.
constexpr std::size_t MaximumSamples = 1u << 20;

// The finite values of channel 0 (all components) of the image's steps
// that hold data; evenly spread samples where there are more, so that the
// cost stays bounded for large series.
std::vector<double> SampleValues(const Image* image, const std::vector<unsigned int>& steps)
{
  std::vector<double> values;
  const auto budget = static_cast<vtkIdType>(MaximumSamples / std::max<std::size_t>(1, steps.size()));
  for (const unsigned int t : steps)
  {
    if (!image->IsVolumeSet(static_cast<int>(t), 0))
      continue;
    vtkDataArray* scalars = nullptr;
    try
    {
      auto* data = const_cast<vtkImageData*>(image->GetVtkImageData(static_cast<int>(t), 0));
      scalars = data ? data->GetPointData()->GetScalars() : nullptr;
    }
    catch (const Exception&)
    {
      // Pixels VTK cannot hold: nothing to sample.
    }
    if (!scalars)
      continue;
    const vtkIdType count = scalars->GetNumberOfValues();
    const vtkIdType components = std::max(1, scalars->GetNumberOfComponents());
    const vtkIdType stride = std::max<vtkIdType>(1, count / std::max<vtkIdType>(1, budget));
    values.reserve(values.size() + static_cast<std::size_t>(count / stride + 1));
    for (vtkIdType i = 0; i < count; i += stride)
    {
      const double value = scalars->GetComponent(i / components, static_cast<int>(i % components));
      if (std::isfinite(value))
        values.push_back(value);
    }
  }
  return values;
}

// The 0.5 % and the 99.5 % quantile of values (reordered); false when
// they coincide or there are no values.
bool QuantileBounds(std::vector<double>& values, double& lower, double& upper)
{
  if (values.empty())
    return false;
  auto quantile = [&values](double q) {
    const auto at = static_cast<std::size_t>(std::floor(q * static_cast<double>(values.size() - 1)));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
  };
  lower = quantile(0.005);
  upper = quantile(0.995);
  return upper > lower;
}

// The first number of a DICOM decimal string ("40\400" holds two windows:
// the first is the one meant first); false for none or a non-finite one.
bool FirstDecimal(const std::string& text, double& value)
{
  const std::string first = text.substr(0, text.find('\\'));
  std::istringstream stream(first);
  stream.imbue(std::locale::classic());
  double parsed = 0;
  if (!(stream >> parsed) || !std::isfinite(parsed))
    return false;
  stream >> std::ws;
  if (!stream.eof())
    return false;
  value = parsed;
  return true;
}

// The image's stored DICOM window (Window Center and Width, 0028,1050 and
// 0028,1051), the first of several; false without a usable one (a width
// below 1 is none, as DICOM requires at least 1).
bool StoredDICOMWindow(const Image* image, double& center, double& width)
{
  const BaseProperty::Pointer centerProperty = image->GetProperty("DICOM.0028.1050");
  const BaseProperty::Pointer widthProperty = image->GetProperty("DICOM.0028.1051");
  if (!centerProperty || !widthProperty)
    return false;
  return FirstDecimal(centerProperty->GetValueAsString(), center) &&
         FirstDecimal(widthProperty->GetValueAsString(), width) && width >= 1.0;
}
} // namespace

bool LevelWindow::IsColourImage(const Image* image)
{
  if (!image || !image->IsInitialized())
    return false;
  const itk::IOPixelEnum kind = image->GetPixelType(0).GetPixelType();
  return kind == itk::IOPixelEnum::RGB || kind == itk::IOPixelEnum::RGBA;
}

void LevelWindow::SetInitial(const Image* image)
{
  SetAuto(image);
  // Colour images are drawn with their own values over their range (0 to
  // 255 at 8 bits), not through a window on the bulk of them.
  const PixelType pixelType = image->GetPixelType(0);
  if (IsColourImage(image) ||
      (pixelType.GetComponentType() == itk::IOComponentEnum::UCHAR && pixelType.GetNumberOfComponents() > 1))
    return;
  double center = 0, width = 0;
  if (StoredDICOMWindow(image, center, width))
  {
    try
    {
      SetLevelWindow(center, width);
      return;
    }
    catch (const Exception&)
    {
      // A window too wide for a number: the values' own window instead.
    }
  }
  std::vector<unsigned int> steps(image->GetTimeSteps());
  for (unsigned int t = 0; t < steps.size(); ++t)
    steps[t] = t;
  std::vector<double> values = SampleValues(image, steps);
  double lower = 0, upper = 0;
  if (QuantileBounds(values, lower, upper))
    SetWindowBounds(lower, upper);
}

bool LevelWindow::SetQuantileWindow(const Image* image, unsigned int timeStep)
{
  if (!image || !image->IsInitialized() || timeStep >= image->GetTimeSteps())
    return false;
  std::vector<double> values = SampleValues(image, { timeStep });
  if (values.empty())
    return false;
  double lower = 0, upper = 0;
  if (!QuantileBounds(values, lower, upper))
  {
    // Nearly all values alike: the whole range of the step.
    const auto [minimum, maximum] = std::minmax_element(values.begin(), values.end());
    lower = *minimum;
    upper = *maximum > *minimum ? *maximum : *minimum + 1;
  }
  SetWindowBounds(lower, upper);
  return true;
}

bool LevelWindow::operator==(const LevelWindow& other) const
{
  return m_LowerWindowBound == other.m_LowerWindowBound && m_UpperWindowBound == other.m_UpperWindowBound &&
         m_RangeMin == other.m_RangeMin && m_RangeMax == other.m_RangeMax;
}
} // namespace vrex
