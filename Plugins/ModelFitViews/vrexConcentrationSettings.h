#ifndef VREXCONCENTRATIONSETTINGS_H
#define VREXCONCENTRATIONSETTINGS_H

#include <vrexConcentrationCurveGenerator.h>
#include <vrexImage.h>

namespace vrex
{
// The settings of a signal-to-concentration conversion as a view's controls
// hold them: the method flags, the conversion factor k, the echo time of the
// T2 conversion, the variable-flip-angle parameters (angles in degrees, TR
// in ms, relaxivity r1 in 1/(mM·s), the proton-density-weighted image) and
// the baseline frames.
struct ConcentrationConversionSettings
{
  bool absoluteSignalEnhancement = false;
  bool relativeSignalEnhancement = false;
  bool variableFlipAngle = false;
  bool t2Weighted = false;
  double factor = 0.0;
  double echoTime = 0.0;
  double repetitionTime = 0.0;
  double relaxivity = 0.0;
  double flipAngleDegrees = 0.0;
  double flipAnglePDWDegrees = 0.0;
  // Null when no PDW image is chosen (or its node holds no image).
  Image::ConstPointer pdwImage;
  int baselineStartTimeStep = 0;
  int baselineEndTimeStep = 0;
};

// degrees/360·2·π with π = 3.141592653589793.
double ConcentrationDegreesToRadians(double degrees);

// A new generator set up for the dynamic image: with t2Weighted the T2
// conversion (factor, echo time, baseline), else the T1 conversion the
// flags choose (variable flip angle: TR, relaxivity, PDW image, baseline,
// both flip angles in radians; otherwise factor and baseline). The
// generator checks the values itself when it converts.
ConcentrationCurveGenerator::Pointer CreateConcentrationCurveGenerator(const Image* dynamicImage,
                                                                       const ConcentrationConversionSettings& settings);

// The converted image of such a generator (vrex::Exception for settings the
// generator refuses).
Image::Pointer ConvertToConcentration(const Image* dynamicImage, const ConcentrationConversionSettings& settings);
} // namespace vrex

#endif
