#ifndef VREXPREFERENCELISTREADEROPTIONSFUNCTOR_H
#define VREXPREFERENCELISTREADEROPTIONSFUNCTOR_H

#include "vrexReaderOptionsFunctorBase.h"

#include <string>
#include <vector>

namespace vrex
{
// Orders readers by two lists of reader descriptions: readers named in the
// preferred list come first, in the list's order (the others keep their
// order behind them); readers named in the ignored list are removed. An
// empty name matches no reader, so {""} ignores nothing. Never cancels.
class VREXCORE_EXPORT PreferenceListReaderOptionsFunctor : public ReaderOptionsFunctorBase
{
public:
  using ListType = std::vector<std::string>;

  PreferenceListReaderOptionsFunctor();
  PreferenceListReaderOptionsFunctor(const ListType& preferred, const ListType& ignored);
  ~PreferenceListReaderOptionsFunctor() override;

  bool operator()(LoadInfo& loadInfo) const override;

private:
  ListType m_Preferred;
  ListType m_Ignored;
};
} // namespace vrex

#endif
