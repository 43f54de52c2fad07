#ifndef VREXCURVEDESCRIPTIONPARAMETERBASE_H
#define VREXCURVEDESCRIPTIONPARAMETERBASE_H

#include "vrexPharmacokineticsExports.h"

#include <vrexCommon.h>

#include <itkArray.h>
#include <itkObject.h>

#include <string>
#include <vector>

namespace vrex
{
// A description of a curve y over a grid x (s): one or more named values.
// Stateless; GetCurveDescriptionParameter may run from many threads.
class VREXPHARMACOKINETICS_EXPORT CurveDescriptionParameterBase : public itk::Object
{
public:
  vrexClassMacro(CurveDescriptionParameterBase, itk::Object);

  using CurveType = itk::Array<double>;
  using CurveGridType = itk::Array<double>;
  using DescriptionParameterNameType = std::string;
  using DescriptionParameterNamesType = std::vector<DescriptionParameterNameType>;
  using DescriptionParameterResultsType = std::vector<double>;

  virtual DescriptionParameterNamesType GetDescriptionParameterNames() const = 0;
  // One value per name. Throws vrex::Exception when curve and grid differ
  // in length; an empty curve gives NaN.
  DescriptionParameterResultsType GetCurveDescriptionParameter(const CurveType& curve, const CurveGridType& grid) const;

protected:
  CurveDescriptionParameterBase();
  ~CurveDescriptionParameterBase() override;
  // curve and grid have equal, non-zero lengths.
  virtual DescriptionParameterResultsType ComputeCurveDescriptionParameter(const CurveType& curve,
                                                                           const CurveGridType& grid) const = 0;

private:
  CurveDescriptionParameterBase(const CurveDescriptionParameterBase&) = delete;
  CurveDescriptionParameterBase& operator=(const CurveDescriptionParameterBase&) = delete;
};
} // namespace vrex

#endif
