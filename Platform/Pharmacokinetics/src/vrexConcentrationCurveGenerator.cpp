/*
 * Converts a dynamic signal image into a concentration image of doubles with the same time
 * geometry. CheckSettings first validates the selected mode and resolves the baseline frames.
 * GetConvertedImage then handles each voxel on its own: it averages the baseline, derives the
 * native relaxation rate if flip angles are used, and converts every time step. A voxel that
 * cannot be converted yields 0 rather than NaN or infinity.
 */
#include "vrexConcentrationCurveGenerator.h"

#include <vrexDynamicImageCurveReader.h>

#include <cmath>
#include <memory>

namespace vrex
{
namespace
{
constexpr double Pi = 3.14159265358979323846;

double FiniteOrZero(double value)
{
  return std::isfinite(value) ? value : 0.0;
}

// E = e^{-TR·R1} of a spoiled gradient echo signal S = S0·sin α·(1-E)/(1-cos α·E);
// NaN when there is no real R1 (E <= 0).
double SpoiledGradientEchoE(double signal, double s0, double alpha)
{
  const double z = signal / (s0 * std::sin(alpha));
  const double e = (1.0 - z) / (1.0 - z * std::cos(alpha));
  return e > 0.0 && std::isfinite(e) ? e : std::nan("");
}
} // namespace

ConcentrationCurveGenerator::ConcentrationCurveGenerator() = default;
ConcentrationCurveGenerator::~ConcentrationCurveGenerator() = default;

void ConcentrationCurveGenerator::SetDynamicImage(const Image* image)
{
  m_DynamicImage = image;
  this->Modified();
}

void ConcentrationCurveGenerator::SetPDWImage(const Image* image)
{
  m_PDWImage = image;
  this->Modified();
}

// Throws on unusable settings and otherwise returns the inclusive baseline range through its
// arguments, which are assigned only after the range has passed.
void ConcentrationCurveGenerator::CheckSettings(unsigned int& firstBaseline, unsigned int& lastBaseline) const
{
  if (!m_DynamicImage || !m_DynamicImage->IsInitialized())
    vrexThrow() << "Cannot convert to concentration without a dynamic image.";
  // Each flag adds 0 or 1, so the sum counts the selected modes.
  const int modes = m_AbsoluteSignalEnhancement + m_RelativeSignalEnhancement + m_VariableFlipAngle + m_T2Weighted;
  if (modes != 1)
    vrexThrow() << "The concentration conversion needs exactly one mode (absolute, relative, variable flip angle "
                   "or T2-weighted), but "
                << modes << " are set.";
  const int steps = static_cast<int>(m_DynamicImage->GetTimeSteps());
  // With both baseline limits negative, frame 0 alone is the baseline. If just one is negative it
  // is kept as it is and the range check below rejects it.
  const int start = m_BaselineStartTimeStep < 0 && m_BaselineEndTimeStep < 0 ? 0 : m_BaselineStartTimeStep;
  const int end = m_BaselineStartTimeStep < 0 && m_BaselineEndTimeStep < 0 ? 0 : m_BaselineEndTimeStep;
  if (start < 0 || end < 0 || start >= steps || end >= steps)
    vrexThrow() << "The baseline frames " << m_BaselineStartTimeStep << " to " << m_BaselineEndTimeStep
                << " lie outside the series of " << steps << " time steps.";
  if (start > end)
    vrexThrow() << "The baseline start frame " << start << " lies after the end frame " << end << ".";
  firstBaseline = static_cast<unsigned int>(start);
  lastBaseline = static_cast<unsigned int>(end);
  if (m_T2Weighted && !(m_EchoTime > 0.0))
    vrexThrow() << "The echo time TE must be > 0 ms, not " << m_EchoTime << ".";
  if (m_VariableFlipAngle)
  {
    if (!m_PDWImage)
      vrexThrow() << "The variable flip angle conversion needs a proton-density-weighted (PDW) image.";
    // The same voxel index is used to read both images, so their grids must agree.
    if (!HaveSameGrid(m_PDWImage, m_DynamicImage))
      vrexThrow() << "The PDW image does not lie on the grid of the dynamic image. Must have the same geometry.";
    // Both angles are used as divisors through their sine, which is zero at 0 and pi.
    for (const double angle : { m_FlipAngle, m_FlipAnglePDW })
      if (!(angle > 0.0 && angle < Pi))
        vrexThrow() << "The flip angles must lie within (0, pi) radians; " << angle << " does not.";
    if (!(m_RepetitionTime > 0.0))
      vrexThrow() << "The repetition time TR must be > 0 ms, not " << m_RepetitionTime << ".";
    if (!(m_Relaxivity > 0.0))
      vrexThrow() << "The relaxivity r1 must be > 0, not " << m_Relaxivity << ".";
  }
}

Image::Pointer ConcentrationCurveGenerator::GetConvertedImage()
{
  unsigned int firstBaseline = 0, lastBaseline = 0;
  this->CheckSettings(firstBaseline, lastBaseline);
  const DynamicImageCurveReader reader(m_DynamicImage);
  auto result = Image::New();
  result->Initialize(MakePixelTypeOfPixel<double>(), *m_DynamicImage->GetTimeGeometry(), 1,
                     static_cast<int>(m_DynamicImage->GetTimeSteps()));
  const unsigned int steps = reader.GetNumberOfTimeSteps();
  std::vector<double*> out(steps);
  // Collects one buffer pointer per time step, because the loop below runs over time within each
  // voxel.
  for (unsigned int t = 0; t < steps; ++t)
    out[t] = static_cast<double*>(result->GetVolumeData(static_cast<int>(t))->GetData());
  std::unique_ptr<DynamicImageCurveReader> pdw;
  if (m_VariableFlipAngle)
    pdw = std::make_unique<DynamicImageCurveReader>(m_PDWImage, 1);

  const double k = m_Factor;
  for (std::size_t voxel = 0; voxel < reader.GetNumberOfVoxels(); ++voxel)
  {
    double baseline = 0.0;
    for (unsigned int t = firstBaseline; t <= lastBaseline; ++t)
      baseline += reader.Read(voxel, t);
    // Both limits are included, so frames 0 to 4 divide by 5.
    baseline /= static_cast<double>(lastBaseline - firstBaseline + 1);

    // NaN marks a voxel without a usable native rate; its concentrations then stay 0.
    double r10 = std::nan(""), s0 = std::nan("");
    if (m_VariableFlipAngle)
    {
      const double x = pdw->Read(voxel, 0) / std::sin(m_FlipAnglePDW);
      const double y = baseline / std::sin(m_FlipAngle);
      // Both signals obey the gradient echo equation with a common S0 and repetition time.
      // Equating S0 from the two, x(1 - cos α_pdw·E) = y(1 - cos α·E), leaves E as the only
      // unknown.
      const double e = (x - y) / (x * std::cos(m_FlipAnglePDW) - y * std::cos(m_FlipAngle));
      // E must lie strictly between 0 and 1 for a positive rate, and E = 1 would make the S0
      // formula divide by zero.
      if (e > 0.0 && e < 1.0 && std::isfinite(e))
      {
        r10 = -std::log(e) / m_RepetitionTime;
        s0 = x * (1.0 - std::cos(m_FlipAnglePDW) * e) / (1.0 - e);
      }
    }
    for (unsigned int t = 0; t < steps; ++t)
    {
      const double s = reader.Read(voxel, t);
      double c = 0.0;
      if (m_AbsoluteSignalEnhancement)
        c = k * (s - baseline);
      else if (m_RelativeSignalEnhancement)
        c = baseline == 0.0 ? 0.0 : k * (s - baseline) / baseline;
      else if (m_T2Weighted)
      {
        const double ratio = s / baseline;
        // The logarithm needs a positive ratio, so other voxels give 0. With k = 1, TE = 10 and
        // half the baseline signal left, the result is 0.0693.
        c = baseline == 0.0 || !(ratio > 0.0) ? 0.0 : -k / m_EchoTime * std::log(ratio);
      }
      else if (std::isfinite(r10))
      {
        // The rise over the native rate is scaled from 1/ms to 1/s before dividing by the
        // relaxivity: 0.00045 per ms is 0.45 per s, which at 4.5 gives 0.1 mM.
        const double e = SpoiledGradientEchoE(s, s0, m_FlipAngle);
        // R1 in 1/ms; r1 in 1/(mM·s).
        c = std::isnan(e) ? 0.0 : (-std::log(e) / m_RepetitionTime - r10) * 1000.0 / m_Relaxivity;
      }
      out[t][voxel] = FiniteOrZero(c);
    }
  }
  return result;
}
} // namespace vrex
