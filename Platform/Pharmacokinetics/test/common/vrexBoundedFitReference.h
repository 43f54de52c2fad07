/*
 * Parses a text file of bar-separated records into cases and rebuilds, from the model and
 * constraint names in each case, the objects needed to repeat its fit. A caller reads the
 * reference first, since the setup takes its arterial input and time grid from there, and then
 * makes the checker from that setup. The vectors of parameters and bounds all follow the model's
 * parameter order.
 */
#ifndef VREXBOUNDEDFITREFERENCE_H
#define VREXBOUNDEDFITREFERENCE_H

// The reference fits of the bounded pharmacokinetic fits (the records of
// test/data/bounded_fit_reference.py, kept in test/data/
// bounded_fit_reference.txt) and the models, boxes and constraint checkers
// they were made with; for the tests and the constrained-fit benchmark.

#include <vrexExtendedToftsModelFactory.h>
#include <vrexExtendedToftsModelParameterizer.h>
#include <vrexStandardToftsModelFactory.h>
#include <vrexStandardToftsModelParameterizer.h>
#include <vrexTwoCompartmentExchangeModelFactory.h>
#include <vrexTwoCompartmentExchangeModelParameterizer.h>

#include <vrexSimpleBarrierConstraintChecker.h>

#include <itkArray.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vrex::testing
{
struct ReferenceCase
{
  std::string model, start, constraints;
  double noise = 0.0;
  // The start values and fitted values have one entry per parameter, as do the errors, which are
  // the standard errors of the fitted values; the curve has one entry per grid point.
  std::vector<double> truth, startValues, curve, fitted, errors;
  double objective = 0.0;
};

struct Reference
{
  itk::Array<double> grid, aif;
  std::vector<ReferenceCase> cases;
};

inline std::vector<double> Numbers(std::istringstream& in)
{
  std::vector<double> values;
  std::string word;
  while (in >> word && word != "|")
    values.push_back(std::stod(word));
  return values;
}

inline itk::Array<double> ToArray(const std::vector<double>& values)
{
  itk::Array<double> array(static_cast<unsigned int>(values.size()));
  for (unsigned int i = 0; i < array.GetSize(); ++i)
    array[i] = values[i];
  return array;
}

// Reads records as bounded_fit_reference.py writes them; a case's curve is
// the index of a curve record or the curve itself.
inline Reference ReadReference(const std::string& path)
{
  Reference result;
  std::ifstream file(path);
  if (!file)
    throw std::runtime_error("cannot read " + path);
  std::vector<std::vector<double>> curves;
  std::string line;
  while (std::getline(file, line))
  {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "grid")
      result.grid = ToArray(Numbers(in));
    else if (kind == "aif")
      result.aif = ToArray(Numbers(in));
    else if (kind == "curve")
    {
      std::size_t index = 0;
      in >> index;
      // Grows to hold the index but never shrinks: index 4 read first makes five entries, four of
      // them still empty.
      curves.resize(std::max(curves.size(), index + 1));
      curves[index] = Numbers(in);
    }
    else if (kind == "case")
    {
      ReferenceCase entry;
      // Takes the bar after the four header words; left in the stream, it would make the truth
      // field empty and shift all later ones.
      std::string bar;
      in >> entry.model >> entry.noise >> entry.start >> entry.constraints >> bar;
      entry.truth = Numbers(in);
      entry.startValues = Numbers(in);
      entry.curve = Numbers(in);
      // A single number is an index, so the curve record must come before the case; an index past
      // the end throws.
      if (entry.curve.size() == 1)
        entry.curve = curves.at(static_cast<std::size_t>(entry.curve[0]));
      entry.fitted = Numbers(in);
      // A missing objective throws here instead of leaving 0 as the target.
      entry.objective = Numbers(in).at(0);
      entry.errors = Numbers(in);
      result.cases.push_back(entry);
    }
  }
  return result;
}

struct ModelSetup
{
  ModelParameterizerBase::Pointer parameterizer;
  ModelFactoryBase::Pointer factory;
  std::vector<double> lower, upper; // the hard box of the reference
};

inline ModelSetup MakeSetup(const std::string& model, const Reference& reference)
{
  ModelSetup setup;
  // Generic because each parameterizer has its own type. The returned base pointer shares
  // ownership, which keeps the object alive after the argument is gone.
  const auto configure = [&reference](auto parameterizer) {
    parameterizer->SetAIF(reference.aif);
    parameterizer->SetAIFTimeGrid(reference.grid);
    parameterizer->SetDefaultTimeGrid(reference.grid);
    return ModelParameterizerBase::Pointer(parameterizer.GetPointer());
  };
  if (model == "tofts")
  {
    setup.parameterizer = configure(StandardToftsModelParameterizer::New());
    setup.factory = StandardToftsModelFactory::New().GetPointer();
    setup.lower = { 0, 0 };
    setup.upper = { 2, 1 };
  }
  else if (model == "extended_tofts")
  {
    setup.parameterizer = configure(ExtendedToftsModelParameterizer::New());
    setup.factory = ExtendedToftsModelFactory::New().GetPointer();
    setup.lower = { 0, 0, 0 };
    setup.upper = { 2, 1, 0.5 };
  }
  else
  {
    // Any name other than the two above ends up here.
    setup.parameterizer = configure(TwoCompartmentExchangeModelParameterizer::New());
    setup.factory = TwoCompartmentExchangeModelFactory::New().GetPointer();
    setup.lower = { 0, 0, 0, 0 };
    setup.upper = { 2, 1, 1, 0.5 };
  }
  return setup;
}

inline SimpleBarrierConstraintChecker::Pointer MakeChecker(const ModelSetup& setup, const std::string& constraints)
{
  if (constraints == "defaults")
  {
    auto defaults = setup.factory->GetDefaultConstraints();
    // The result is null if the factory returns another kind of checker, so callers test it.
    return dynamic_cast<SimpleBarrierConstraintChecker*>(defaults.GetPointer());
  }
  // Any word other than "soft" gives hard barriers of width 0, as "box" does.
  const double width = constraints == "soft" ? 0.001 : 0.0;
  auto checker = SimpleBarrierConstraintChecker::New();
  for (unsigned int j = 0; j < setup.lower.size(); ++j)
  {
    checker->SetLowerBarrier(j, setup.lower[j], width);
    checker->SetUpperBarrier(j, setup.upper[j], width);
  }
  return checker;
}

} // namespace vrex::testing

#endif
