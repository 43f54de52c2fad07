#ifndef VREXCURVEPARAMETERFUNCTOR_H
#define VREXCURVEPARAMETERFUNCTOR_H

#include "vrexCurveDescriptionParameterBase.h"

namespace vrex
{
// Computes the registered description parameters of a curve on the grid.
// Output names: the registered name for a parameter with one value,
// "<registered name>_<value name>" otherwise, in registration order.
// Configure in one thread; Compute is const and may run from many threads.
class VREXPHARMACOKINETICS_EXPORT CurveParameterFunctor : public itk::Object
{
public:
  vrexClassMacro(CurveParameterFunctor, itk::Object);
  vrexNewMacro(Self);

  using GridType = CurveDescriptionParameterBase::CurveGridType;
  using SignalType = CurveDescriptionParameterBase::CurveType;
  using OutputType = itk::Array<double>;
  using ParameterNamesType = std::vector<std::string>;

  void SetGrid(const GridType& grid);
  const GridType& GetGrid() const { return m_Grid; }
  // Adds or replaces; throws vrex::Exception for a null parameter or an
  // empty name.
  void RegisterDescriptionParameter(const std::string& name, CurveDescriptionParameterBase* parameter);
  ParameterNamesType GetDescriptionParameterNames() const;
  // Throws vrex::Exception when the signal's length differs from the grid's.
  OutputType Compute(const SignalType& signal) const;

protected:
  CurveParameterFunctor();
  ~CurveParameterFunctor() override;

private:
  GridType m_Grid;
  std::vector<std::pair<std::string, CurveDescriptionParameterBase::ConstPointer>> m_Parameters;
};
} // namespace vrex

#endif
