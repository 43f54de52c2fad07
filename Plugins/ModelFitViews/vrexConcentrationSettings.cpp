/*
 * Turns the plain settings of a signal-to-concentration conversion into calls on a generator.
 * ConvertToConcentration builds a generator with CreateConcentrationCurveGenerator and asks it at
 * once for the converted image. The angle helper bridges the degrees of the settings and the
 * radians handed to the generator.
 */
#include "vrexConcentrationSettings.h"

namespace vrex
{
double ConcentrationDegreesToRadians(double degrees)
{
  constexpr double pi = 3.141592653589793;
  // A full turn of 360 degrees gives 2π; 30 degrees give 30 / 360 · 2π, about 0.5236.
  return degrees / 360.0 * 2.0 * pi;
}

ConcentrationCurveGenerator::Pointer CreateConcentrationCurveGenerator(const Image* dynamicImage,
                                                                       const ConcentrationConversionSettings& settings)
{
  auto generator = ConcentrationCurveGenerator::New();
  generator->SetDynamicImage(dynamicImage);
  // T2 is tested first and wins: with t2Weighted set, the two enhancement flags of the settings
  // are ignored and switched off on the generator.
  if (settings.t2Weighted)
  {
    generator->SetAbsoluteSignalEnhancement(false);
    generator->SetRelativeSignalEnhancement(false);
    generator->SetT2Weighted(true);
    generator->SetFactor(settings.factor);
    generator->SetEchoTime(settings.echoTime);
    generator->SetBaselineStartTimeStep(settings.baselineStartTimeStep);
    generator->SetBaselineEndTimeStep(settings.baselineEndTimeStep);
    return generator;
  }

  generator->SetAbsoluteSignalEnhancement(settings.absoluteSignalEnhancement);
  generator->SetRelativeSignalEnhancement(settings.relativeSignalEnhancement);
  generator->SetVariableFlipAngle(settings.variableFlipAngle);
  generator->SetT2Weighted(false);
  // The flip-angle branch leaves the factor unset, the other one leaves TR, relaxivity, PDW image
  // and angles unset.
  if (settings.variableFlipAngle)
  {
    generator->SetRepetitionTime(settings.repetitionTime);
    generator->SetRelaxivity(settings.relaxivity);
    generator->SetPDWImage(settings.pdwImage);
    generator->SetBaselineStartTimeStep(settings.baselineStartTimeStep);
    generator->SetBaselineEndTimeStep(settings.baselineEndTimeStep);
    generator->SetFlipAngle(ConcentrationDegreesToRadians(settings.flipAngleDegrees));
    generator->SetFlipAnglePDW(ConcentrationDegreesToRadians(settings.flipAnglePDWDegrees));
  }
  else
  {
    generator->SetFactor(settings.factor);
    generator->SetBaselineStartTimeStep(settings.baselineStartTimeStep);
    generator->SetBaselineEndTimeStep(settings.baselineEndTimeStep);
  }
  return generator;
}

Image::Pointer ConvertToConcentration(const Image* dynamicImage, const ConcentrationConversionSettings& settings)
{
  return CreateConcentrationCurveGenerator(dynamicImage, settings)->GetConvertedImage();
}
} // namespace vrex
