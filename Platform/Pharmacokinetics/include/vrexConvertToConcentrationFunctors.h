/*
 * Turns one signal value and its baseline into a concentration, either as a scaled difference or
 * as a scaled difference relative to the baseline. Each functor holds just its factor, set before
 * the filter runs, and the call operator is const, so one configured functor can serve many
 * pixels.
 */
#ifndef VREXCONVERTTOCONCENTRATIONFUNCTORS_H
#define VREXCONVERTTOCONCENTRATIONFUNCTORS_H

namespace vrex
{
// Pixel functors of the 3D conversion for itk::BinaryFunctorImageFilter
// (signal S, baseline B).
// Absolute: (S - B)·k.
template <class TInputPixel1, class TInputPixel2, class TOutputPixel>
class ConvertToConcentrationAbsoluteFunctor
{
public:
  void SetFactor(double factor) { m_Factor = factor; }
  double GetFactor() const { return m_Factor; }
  // ITK's functor filters compare functors when a new one is set, to decide whether the output is
  // out of date; a new setting must therefore join this comparison.
  bool operator==(const ConvertToConcentrationAbsoluteFunctor& other) const { return m_Factor == other.m_Factor; }
  bool operator!=(const ConvertToConcentrationAbsoluteFunctor& other) const { return !(*this == other); }
  TOutputPixel operator()(const TInputPixel1& signal, const TInputPixel2& baseline) const
  {
    // Widening both operands first keeps unsigned pixels from wrapping: S = 90, B = 100, k = 2
    // gives -20 before the output cast.
    return static_cast<TOutputPixel>((static_cast<double>(signal) - static_cast<double>(baseline)) * m_Factor);
  }

private:
  double m_Factor = 1.0;
};

// Relative: (S - B)·k/B, exactly 0 where B = 0 (a NaN baseline counts as
// non-zero).
template <class TInputPixel1, class TInputPixel2, class TOutputPixel>
class ConvertToConcentrationRelativeFunctor
{
public:
  void SetFactor(double factor) { m_Factor = factor; }
  double GetFactor() const { return m_Factor; }
  bool operator==(const ConvertToConcentrationRelativeFunctor& other) const { return m_Factor == other.m_Factor; }
  bool operator!=(const ConvertToConcentrationRelativeFunctor& other) const { return !(*this == other); }
  TOutputPixel operator()(const TInputPixel1& signal, const TInputPixel2& baseline) const
  {
    const double b = static_cast<double>(baseline);
    if (b == 0.0)
      return static_cast<TOutputPixel>(0);
    // S = 150, B = 100, k = 2 gives 50·2/100 = 1.
    return static_cast<TOutputPixel>((static_cast<double>(signal) - b) * m_Factor / b);
  }

private:
  double m_Factor = 1.0;
};
} // namespace vrex

#endif
