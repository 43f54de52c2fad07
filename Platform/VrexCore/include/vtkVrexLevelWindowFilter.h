#ifndef VTKVREXLEVELWINDOWFILTER_H
#define VTKVREXLEVELWINDOWFILTER_H

#include "vrexCoreExports.h"

#include <vtkThreadedImageAlgorithm.h>

class vtkScalarsToColors;

// Colours a slice for display: pixels of any scalar type in, unsigned char
// RGBA out. By default component 0 is a scalar coloured by the lookup table;
// as colour input (RGB, RGBA) the components are the colour.
// - RGB comes from the lookup table over its own range (the level window's
//   bounds are set as that range by the callers); values outside the range
//   take the table's end colours, and a range of width 0 is a step at that
//   value (VTK's table mapping, no division by zero).
// - Alpha uses the opacity bounds as input values: 0 at or below the minimum
//   opacity, 255 at or above the maximum, linear in between (rounded); when
//   both are equal it is a step: 255 from that value on. The table entry's
//   own alpha scales it (the grey tables are opaque, label tables make
//   value 0 transparent).
// - Pixels outside the clipping bounds [xmin, xmax) x [ymin, ymax) (slice
//   pixel indices of the input's extent; z is not clipped) are (0, 0, 0, 0).
//   Without clipping bounds nothing is clipped.
// - Colour input: red, green and blue are each windowed linearly onto 0..255
//   over the lookup table's range (its colours are not used); the alpha of
//   RGBA is windowed alike and scales the opacity ramp's alpha. Pixels with
//   fewer components than the colour input needs count as scalars.
// Without a lookup table a grey table over 0 to 255 is used.
class VREXCORE_EXPORT vtkVrexLevelWindowFilter : public vtkThreadedImageAlgorithm
{
public:
  // How the components of the input pixels are read.
  enum ColourInput
  {
    Scalar = 0,
    RGB,
    RGBA
  };

  static vtkVrexLevelWindowFilter* New();
  vtkTypeMacro(vtkVrexLevelWindowFilter, vtkThreadedImageAlgorithm);

  void SetLookupTable(vtkScalarsToColors* lookupTable);
  vtkScalarsToColors* GetLookupTable();

  void SetMinOpacity(double value);
  double GetMinOpacity() const { return m_MinOpacity; }
  void SetMaxOpacity(double value);
  double GetMaxOpacity() const { return m_MaxOpacity; }

  // One of ColourInput (other values count as Scalar).
  void SetColourInput(int colourInput);
  int GetColourInput() const { return m_ColourInput; }

  // xmin, xmax, ymin, ymax, zmin, zmax in slice pixels.
  void SetClippingBounds(const double bounds[6]);
  void GetClippingBounds(double bounds[6]) const;

  vtkMTimeType GetMTime() override;

protected:
  vtkVrexLevelWindowFilter();
  ~vtkVrexLevelWindowFilter() override;

  int RequestInformation(vtkInformation* request,
                         vtkInformationVector** inputVector,
                         vtkInformationVector* outputVector) override;
  void ThreadedRequestData(vtkInformation* request,
                           vtkInformationVector** inputVector,
                           vtkInformationVector* outputVector,
                           vtkImageData*** inData,
                           vtkImageData** outData,
                           int outExt[6],
                           int threadId) override;

private:
  vtkVrexLevelWindowFilter(const vtkVrexLevelWindowFilter&) = delete;
  void operator=(const vtkVrexLevelWindowFilter&) = delete;

  vtkScalarsToColors* m_LookupTable = nullptr;
  vtkScalarsToColors* m_DefaultLookupTable = nullptr;
  double m_MinOpacity = 0.0;
  double m_MaxOpacity = 255.0;
  int m_ColourInput = Scalar;
  double m_ClippingBounds[6];
};

#endif
