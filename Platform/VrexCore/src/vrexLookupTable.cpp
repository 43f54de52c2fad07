/*
 * Wraps a VTK colour table of 256 entries over the range 0 to 255 and fills it with one of several
 * colour schemes. The constructor and SetType both build the entries through FillTable. Cloning
 * and comparison work on the actual entries, because the table handed out by GetVtkLookupTable can
 * be edited directly.
 */
#include "vrexLookupTable.h"

#include <vtkLookupTable.h>
#include <vtkMath.h>

#include <algorithm>
#include <cmath>

namespace vrex
{
namespace
{
double Clamp01(double v)
{
  return std::min(1.0, std::max(0.0, v));
}

void FillTable(vtkLookupTable* table, LookupTable::LookupTableType type)
{
  const int n = 256;
  table->SetNumberOfTableValues(n);
  for (int i = 0; i < n; ++i)
  {
    // Dividing by 255, not by n, makes the last entry reach exactly 1.0.
    const double t = i / 255.0;
    double rgba[4] = { t, t, t, 1.0 };
    switch (type)
    {
      case LookupTable::GRAYSCALE:
        break;
      case LookupTable::INVERSE_GRAYSCALE:
        rgba[0] = rgba[1] = rgba[2] = 1.0 - t;
        break;
      case LookupTable::HOT_IRON:
        // The channels rise one after another: at t = 0.5 red is 1.0, green 0.5 and blue 0.
        rgba[0] = std::min(1.0, 3 * t);
        rgba[1] = Clamp01(3 * t - 1);
        rgba[2] = Clamp01(3 * t - 2);
        break;
      case LookupTable::JET:
        // Three overlapping trapezoids centred at t = 0.75, 0.5 and 0.25. At t = 0.5 green is 1.0
        // while red and blue are 0.5.
        rgba[0] = Clamp01(1.5 - std::abs(4 * t - 3));
        rgba[1] = Clamp01(1.5 - std::abs(4 * t - 2));
        rgba[2] = Clamp01(1.5 - std::abs(4 * t - 1));
        break;
      case LookupTable::LEGACY_BINARY:
        // Alpha switches too: entries 0 to 127 are fully transparent, 128 to 255 opaque white.
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = i < 128 ? 0.0 : 1.0;
        break;
      case LookupTable::MULTILABEL:
        if (i == 0)
        {
          rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0;
        }
        else
        {
          // Keeping the fraction of i * 0.618 gives neighbouring labels clearly different hues:
          // label 1 gets 0.618, label 2 gets 0.236.
          double hsv[3] = { std::fmod(i * 0.618033988749895, 1.0), 0.85, 0.95 };
          vtkMath::HSVToRGB(hsv, rgba);
          rgba[3] = 1.0;
        }
        break;
    }
    table->SetTableValue(i, rgba);
  }
  table->Modified();
}
} // namespace

LookupTable::LookupTable()
  : m_VtkLookupTable(vtkSmartPointer<vtkLookupTable>::New())
{
  m_VtkLookupTable->SetTableRange(0, 255);
  FillTable(m_VtkLookupTable, m_Type);
}

LookupTable::~LookupTable() = default;

// Refills even when the type is unchanged, which discards colour edits made directly on the VTK
// table.
void LookupTable::SetType(LookupTableType type)
{
  m_Type = type;
  FillTable(m_VtkLookupTable, type);
  this->Modified();
}

std::string LookupTable::GetTypeName(LookupTableType type)
{
  switch (type)
  {
    case GRAYSCALE:
      return "Grayscale";
    case INVERSE_GRAYSCALE:
      return "Inverse Grayscale";
    case HOT_IRON:
      return "Hot Iron";
    case JET:
      return "Jet";
    case LEGACY_BINARY:
      return "Legacy Binary";
    case MULTILABEL:
      return "Multilabel";
  }
  return "Unknown";
}

vtkLookupTable* LookupTable::GetVtkLookupTable() const
{
  return m_VtkLookupTable;
}

LookupTable::Pointer LookupTable::Clone() const
{
  Pointer copy = New();
  copy->m_Type = m_Type;
  // Copies the entries instead of refilling by type, so direct edits survive in the clone.
  copy->m_VtkLookupTable->DeepCopy(m_VtkLookupTable);
  return copy;
}

// The type is left out: tables of different types with the same range and colours are equal.
// Colours are compared exactly, without a tolerance.
bool LookupTable::operator==(const LookupTable& other) const
{
  if (this == &other)
    return true;
  vtkLookupTable* a = m_VtkLookupTable;
  vtkLookupTable* b = other.m_VtkLookupTable;
  if (a->GetNumberOfTableValues() != b->GetNumberOfTableValues())
    return false;
  if (a->GetTableRange()[0] != b->GetTableRange()[0] || a->GetTableRange()[1] != b->GetTableRange()[1])
    return false;
  for (vtkIdType i = 0; i < a->GetNumberOfTableValues(); ++i)
  {
    double ca[4], cb[4];
    a->GetTableValue(i, ca);
    b->GetTableValue(i, cb);
    if (!std::equal(ca, ca + 4, cb))
      return false;
  }
  return true;
}
} // namespace vrex
