#ifndef VREXLOOKUPTABLE_H
#define VREXLOOKUPTABLE_H

#include "vrexCommon.h"
#include "vrexCoreExports.h"

#include <itkObject.h>

#include <vtkSmartPointer.h>

#include <string>

class vtkLookupTable;

namespace vrex
{
// A colour table over a value range, backed by a vtkLookupTable of 256
// entries (range 0 to 255 until a user sets another). The types, with t =
// entry / 255:
//   GRAYSCALE          grey t, opaque;
//   INVERSE_GRAYSCALE  grey 1 - t, opaque;
//   HOT_IRON           (min(1, 3t), clamp(3t - 1), clamp(3t - 2)), opaque;
//   JET                (clamp(1.5 - |4t - 3|), clamp(1.5 - |4t - 2|),
//                       clamp(1.5 - |4t - 1|)), opaque;
//   LEGACY_BINARY      entries below 128 transparent black, the others
//                      opaque white;
//   MULTILABEL         entry 0 transparent black, every other entry an
//                      opaque colour of a fixed palette (golden-angle hues).
// GUI thread only.
class VREXCORE_EXPORT LookupTable : public itk::Object
{
public:
  vrexClassMacro(LookupTable, itk::Object);
  vrexNewMacro(Self);

  enum LookupTableType
  {
    GRAYSCALE = 0,
    INVERSE_GRAYSCALE = 1,
    HOT_IRON = 2,
    JET = 3,
    LEGACY_BINARY = 4,
    MULTILABEL = 5
  };

  // Rebuilds the table's entries; the range is kept.
  void SetType(LookupTableType type);
  LookupTableType GetType() const { return m_Type; }
  // "Grayscale", "Inverse Grayscale", "Hot Iron", "Jet", "Legacy Binary",
  // "Multilabel".
  static std::string GetTypeName(LookupTableType type);

  vtkLookupTable* GetVtkLookupTable() const;
  // A deep copy (own vtkLookupTable).
  Pointer Clone() const;

  bool operator==(const LookupTable& other) const;
  bool operator!=(const LookupTable& other) const { return !(*this == other); }

protected:
  LookupTable();
  ~LookupTable() override;

private:
  LookupTable(const LookupTable&) = delete;
  LookupTable& operator=(const LookupTable&) = delete;

  LookupTableType m_Type = GRAYSCALE;
  vtkSmartPointer<vtkLookupTable> m_VtkLookupTable;
};
} // namespace vrex

#endif
