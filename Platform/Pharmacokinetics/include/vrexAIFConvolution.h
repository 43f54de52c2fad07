#ifndef VREXAIFCONVOLUTION_H
#define VREXAIFCONVOLUTION_H

#include "vrexPharmacokineticsExports.h"

#include <itkArray.h>

namespace vrex
{
// Arterial input functions as the pharmacokinetic models use them: a plasma
// concentration given at strictly increasing times (s), 0 before the first
// time, linear between samples and held at the last value after the last
// time.

// Throws vrex::Exception unless values and grid have equal lengths of at
// least 2, the grid increases strictly and everything is finite.
VREXPHARMACOKINETICS_EXPORT void CheckAIF(const itk::Array<double>& aif, const itk::Array<double>& aifGrid);

// The AIF at each time of grid.
VREXPHARMACOKINETICS_EXPORT itk::Array<double> InterpolateAIF(const itk::Array<double>& aif,
                                                              const itk::Array<double>& aifGrid,
                                                              const itk::Array<double>& grid);

// (AIF ⊗ e^{-rate·t})(t) = ∫ AIF(τ) e^{-rate (t-τ)} dτ at each time of grid
// (rate in 1/s), exact for the piecewise-linear AIF on any grid (a
// recursion over the AIF samples and the signal times). The AIF must have
// passed CheckAIF.
VREXPHARMACOKINETICS_EXPORT itk::Array<double> ConvoluteAIFWithExponential(const itk::Array<double>& aif,
                                                                           const itk::Array<double>& aifGrid,
                                                                           double rate,
                                                                           const itk::Array<double>& grid);
} // namespace vrex

#endif
