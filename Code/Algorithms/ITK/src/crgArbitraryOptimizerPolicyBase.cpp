/*
 * Compiles the optimizer policy template for two control interfaces, SVNL and MVNL, each paired
 * with its own setter and getter facets; the member definitions come from the .hxx, so a further
 * control type needs its own instantiation.
 */
#include "crgArbitraryOptimizerPolicyBase.hxx"

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      template class ArbitraryOptimizerPolicyBase<ITKSVNLOptimizerControlInterface,
                                                  facet::ITKSVNLOptimizerSetterInterface,
                                                  facet::ITKSVNLOptimizerGetterInterface>;
      template class ArbitraryOptimizerPolicyBase<ITKMVNLOptimizerControlInterface,
                                                  facet::ITKMVNLOptimizerSetterInterface,
                                                  facet::ITKMVNLOptimizerGetterInterface>;
    } // namespace itk
  }   // namespace algorithm
} // namespace crg
