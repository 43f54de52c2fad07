/*
 * Turns an image into RGBA bytes for display. Scalar pixels get their colour from a lookup table,
 * while RGB and RGBA pixels are windowed directly over that table's range. Alpha follows an
 * opacity ramp on the first component, and pixels outside the clipping bounds become fully
 * transparent. RequestInformation builds the table first; then each thread runs
 * ThreadedRequestData on its own extent, which picks the ColourRows instance for the scalar type.
 * A changed setting or table raises the modification time, so that the pipeline runs again.
 */
#include "vtkVrexLevelWindowFilter.h"

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkLookupTable.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkStreamingDemandDrivenPipeline.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

vtkStandardNewMacro(vtkVrexLevelWindowFilter);

namespace
{
unsigned char Alpha(double value, double minOpacity, double maxOpacity)
{
  if (!(maxOpacity > minOpacity))
    return value >= maxOpacity ? 255 : 0;
  if (value <= minOpacity)
    return 0;
  if (value >= maxOpacity)
    return 255;
  return static_cast<unsigned char>(255.0 * (value - minOpacity) / (maxOpacity - minOpacity) + 0.5);
}

// A value windowed linearly onto 0..255 over [low, high] (rounded,
// clamped); a window of width 0 is a step at its value.
unsigned char Windowed(double value, double low, double high)
{
  if (!(high > low))
    return value >= high ? 255 : 0;
  // For example, 50 in the window [0, 200] scales to 63.75 and is returned as 64.
  const double scaled = (value - low) * 255.0 / (high - low);
  // Written as a negated comparison so that NaN also gives 0; converting NaN to an unsigned char
  // would be undefined.
  if (!(scaled > 0.0))
    return 0;
  if (scaled >= 255.0)
    return 255;
  return static_cast<unsigned char>(scaled + 0.5);
}

template <class T>
void ColourRows(vtkScalarsToColors* table,
                int colourInput,
                vtkImageData* in,
                vtkImageData* out,
                const int ext[6],
                double minOpacity,
                double maxOpacity,
                const double clip[6])
{
  const int components = in->GetNumberOfScalarComponents();
  // Colour pixels need their three (four) components; fewer are scalars.
  const int needed = colourInput == vtkVrexLevelWindowFilter::RGBA ? 4 : 3;
  // RGBA input with only three components falls back to Scalar, not to RGB.
  const int colour = components >= needed ? colourInput : vtkVrexLevelWindowFilter::Scalar;
  const double* range = table->GetRange();
  const int width = ext[1] - ext[0] + 1;
  // Holds one row of mapped colours and is reused for each row; it is local to the call, so
  // threads do not share it.
  std::vector<unsigned char> colours(static_cast<std::size_t>(width) * 4);
  for (int z = ext[4]; z <= ext[5]; ++z)
    for (int y = ext[2]; y <= ext[3]; ++y)
    {
      const T* src = static_cast<const T*>(in->GetScalarPointer(ext[0], y, z));
      unsigned char* dst = static_cast<unsigned char*>(out->GetScalarPointer(ext[0], y, z));
      // Maps the whole row in one call. The stride of components makes the table step from pixel
      // to pixel, and the cast is needed because VTK takes a non-const pointer although it only
      // reads the values.
      if (colour == vtkVrexLevelWindowFilter::Scalar)
        table->MapScalarsThroughTable2(const_cast<T*>(src), colours.data(), in->GetScalarType(), width, components,
                                       VTK_RGBA);
      // The bounds are compared with pixel indices and are half open: 0 to 10 keeps the indices 0
      // to 9.
      const bool rowInside = y >= clip[2] && y < clip[3];
      for (int i = 0; i < width; ++i)
      {
        const int x = ext[0] + i;
        unsigned char* pixel = dst + 4 * i;
        if (!rowInside || x < clip[0] || x >= clip[1])
        {
          pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
          continue;
        }
        const T* values = src + static_cast<std::size_t>(i) * components;
        // The opacity limits apply to the first component, which is red for colour pixels.
        const double value = static_cast<double>(values[0]);
        unsigned int alpha = Alpha(value, minOpacity, maxOpacity);
        if (colour == vtkVrexLevelWindowFilter::Scalar)
        {
          const unsigned char* mapped = colours.data() + 4 * i;
          std::copy(mapped, mapped + 3, pixel);
          // Multiplies two alphas on the 0 to 255 scale; adding 127 rounds to the nearest value.
          // With 128 and 128, (16384 + 127) / 255 gives 64, and 255 with 255 stays 255.
          alpha = (alpha * mapped[3] + 127) / 255;
        }
        else
        {
          // Colour pixels use only the range of the table, not its colours, so the same level
          // window drives both kinds of image.
          for (int c = 0; c < 3; ++c)
            pixel[c] = Windowed(static_cast<double>(values[c]), range[0], range[1]);
          if (colour == vtkVrexLevelWindowFilter::RGBA)
            alpha = (alpha * Windowed(static_cast<double>(values[3]), range[0], range[1]) + 127) / 255;
        }
        pixel[3] = static_cast<unsigned char>(alpha);
      }
    }
}
} // namespace

vtkVrexLevelWindowFilter::vtkVrexLevelWindowFilter()
{
  auto* grey = vtkLookupTable::New();
  grey->SetTableRange(0, 255);
  grey->SetNumberOfTableValues(256);
  for (int i = 0; i < 256; ++i)
    grey->SetTableValue(i, i / 255.0, i / 255.0, i / 255.0, 1.0);
  m_DefaultLookupTable = grey;
  // Infinite bounds let every pixel index pass both comparisons, so nothing is clipped until
  // SetClippingBounds is called.
  const double inf = std::numeric_limits<double>::infinity();
  const double unclipped[6] = { -inf, inf, -inf, inf, -inf, inf };
  std::copy(unclipped, unclipped + 6, m_ClippingBounds);
}

vtkVrexLevelWindowFilter::~vtkVrexLevelWindowFilter()
{
  // Gives back the reference taken in SetLookupTable. The default table was created with New by
  // this object and is released with Delete.
  if (m_LookupTable)
    m_LookupTable->UnRegister(this);
  m_DefaultLookupTable->Delete();
}

void vtkVrexLevelWindowFilter::SetLookupTable(vtkScalarsToColors* lookupTable)
{
  if (m_LookupTable == lookupTable)
    return;
  // The new table is registered before the old one is released, in case the old one holds the last
  // other reference to it.
  if (lookupTable)
    lookupTable->Register(this);
  if (m_LookupTable)
    m_LookupTable->UnRegister(this);
  m_LookupTable = lookupTable;
  this->Modified();
}

vtkScalarsToColors* vtkVrexLevelWindowFilter::GetLookupTable()
{
  return m_LookupTable;
}

void vtkVrexLevelWindowFilter::SetMinOpacity(double value)
{
  if (m_MinOpacity != value)
  {
    m_MinOpacity = value;
    this->Modified();
  }
}

void vtkVrexLevelWindowFilter::SetMaxOpacity(double value)
{
  if (m_MaxOpacity != value)
  {
    m_MaxOpacity = value;
    this->Modified();
  }
}

void vtkVrexLevelWindowFilter::SetColourInput(int colourInput)
{
  // Replaced before the comparison below, so an out-of-range value does not mark a filter that is
  // already in Scalar mode as modified.
  if (colourInput < Scalar || colourInput > RGBA)
    colourInput = Scalar;
  if (m_ColourInput != colourInput)
  {
    m_ColourInput = colourInput;
    this->Modified();
  }
}

void vtkVrexLevelWindowFilter::SetClippingBounds(const double bounds[6])
{
  if (!std::equal(bounds, bounds + 6, m_ClippingBounds))
  {
    std::copy(bounds, bounds + 6, m_ClippingBounds);
    this->Modified();
  }
}

void vtkVrexLevelWindowFilter::GetClippingBounds(double bounds[6]) const
{
  std::copy(m_ClippingBounds, m_ClippingBounds + 6, bounds);
}

// Includes the table's time, so editing a table in place, such as its range, makes the filter run
// again without a call to SetLookupTable.
vtkMTimeType vtkVrexLevelWindowFilter::GetMTime()
{
  vtkMTimeType time = Superclass::GetMTime();
  if (m_LookupTable)
    time = std::max(time, m_LookupTable->GetMTime());
  return time;
}

int vtkVrexLevelWindowFilter::RequestInformation(vtkInformation*,
                                                 vtkInformationVector**,
                                                 vtkInformationVector* outputVector)
{
  // Tables build lazily; do it here, so the worker threads only read.
  (m_LookupTable ? m_LookupTable : m_DefaultLookupTable)->Build();
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  // Announces four unsigned char components whatever the input type is; ColourRows relies on this
  // when it writes four bytes per pixel.
  vtkDataObject::SetPointDataActiveScalarInfo(outInfo, VTK_UNSIGNED_CHAR, 4);
  return 1;
}

void vtkVrexLevelWindowFilter::ThreadedRequestData(vtkInformation*,
                                                   vtkInformationVector**,
                                                   vtkInformationVector*,
                                                   vtkImageData*** inData,
                                                   vtkImageData** outData,
                                                   int outExt[6],
                                                   int)
{
  vtkImageData* in = inData[0][0];
  vtkImageData* out = outData[0];
  if (!in || !in->GetPointData()->GetScalars())
    return;
  vtkScalarsToColors* table = m_LookupTable ? m_LookupTable : m_DefaultLookupTable;
  switch (in->GetScalarType())
  {
    // Expands to one case per VTK scalar type, with VTK_TT as the matching C++ type.
    vtkTemplateMacro(
      ColourRows<VTK_TT>(table, m_ColourInput, in, out, outExt, m_MinOpacity, m_MaxOpacity,
                         m_ClippingBounds));
    default:
      vtkErrorMacro(<< "Unsupported scalar type " << in->GetScalarType());
  }
}
