#ifndef VREXLEVELWINDOW_H
#define VREXLEVELWINDOW_H

#include "vrexCoreExports.h"
#include "vrexTypes.h"

namespace vrex
{
class Image;

// A grey-value window [lower, upper] (level = centre, window = width) within
// a value range [range min, range max]. The range always contains the
// window: setting a window beyond the range widens the range, and narrowing
// the range clamps the window into it. A plain value type.
class VREXCORE_EXPORT LevelWindow
{
public:
  // The window [level - window / 2, level + window / 2]; a negative width
  // counts as its magnitude. The range starts as the window.
  LevelWindow(ScalarType level = 127.5, ScalarType window = 255.0);

  ScalarType GetLevel() const;
  ScalarType GetWindow() const;
  ScalarType GetLowerWindowBound() const { return m_LowerWindowBound; }
  ScalarType GetUpperWindowBound() const { return m_UpperWindowBound; }
  ScalarType GetRangeMin() const { return m_RangeMin; }
  ScalarType GetRangeMax() const { return m_RangeMax; }
  ScalarType GetRange() const { return m_RangeMax - m_RangeMin; }

  // Non-finite values, and bounds too far apart for the width of the window
  // or the range to be a number, are refused with vrex::Exception (nothing
  // changes); so every level window has finite bounds and widths.
  void SetLevelWindow(ScalarType level, ScalarType window);
  // Swaps reversed bounds.
  void SetWindowBounds(ScalarType lower, ScalarType upper);
  // Swaps reversed bounds and clamps the window into the new range (a
  // window entirely outside becomes the whole range).
  void SetRangeMinMax(ScalarType minimum, ScalarType maximum);

  // Range and window from the image's value range over all time steps and
  // channels (0 to 255 for unsigned char pixels, grey or colour); an image
  // of one value v gets [v, v + 1]. Throws vrex::Exception for a null or uninitialised
  // image and for values that are not finite or too far apart.
  void SetAuto(const Image* image);
  // SetAuto, then the first window of the image:
  // - colour images (RGB, RGBA, multi-component unsigned char) keep
  //   SetAuto's range: 0 to 255 at 8 bits, their own value range else;
  // - a DICOM image's stored window (Window Center and Width, the first of
  //   several, from its "DICOM.0028.1050" and "DICOM.0028.1051"
  //   properties; the range widens to hold it);
  // - otherwise the window on the bulk of the values, whatever the pixel
  //   type (8-bit images, CT ranges, fitted maps with outliers, series
  //   whose first frames are dark): the quantile window of
  //   SetQuantileWindow over the values of all time steps; the whole range
  //   where the two quantiles coincide.
  // Throws as SetAuto does.
  void SetInitial(const Image* image);

  // Sets the window bounds to the 0.5 % and the 99.5 % quantile of the
  // finite values of the image's time step (channel 0, all components;
  // evenly spread samples of large images; the range widens to hold them
  // when needed); the step's whole range where the two coincide. False,
  // leaving everything as it is, for a null image, a missing step or one
  // without finite values.
  bool SetQuantileWindow(const Image* image, unsigned int timeStep);

  // True for an initialised image of RGB or RGBA pixels.
  static bool IsColourImage(const Image* image);

  bool operator==(const LevelWindow& other) const;
  bool operator!=(const LevelWindow& other) const { return !(*this == other); }

private:
  ScalarType m_LowerWindowBound;
  ScalarType m_UpperWindowBound;
  ScalarType m_RangeMin;
  ScalarType m_RangeMax;
};
} // namespace vrex

#endif
