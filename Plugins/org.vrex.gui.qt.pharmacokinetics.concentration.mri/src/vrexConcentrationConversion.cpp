/*
 * Casts signal and baseline to double volumes, runs a per-voxel functor over the pair and, in a
 * separate call, stores a finished image as a node, refusing the null that a conversion without a
 * method returns.
 */
#include "vrexConcentrationConversion.h"

#include <vrexConvertToConcentrationFunctors.h>
#include <vrexException.h>
#include <vrexImageCast.h>

#include <itkBinaryFunctorImageFilter.h>

namespace vrex
{
namespace
{
using DoubleVolume = itk::Image<double, 3>;

template <class TFunctor>
Image::Pointer RunFunctor(const DoubleVolume* signal, const DoubleVolume* baseline, double factor)
{
  auto filter = itk::BinaryFunctorImageFilter<DoubleVolume, DoubleVolume, DoubleVolume, TFunctor>::New();
  filter->GetFunctor().SetFactor(factor);
  filter->SetInput1(signal);
  filter->SetInput2(baseline);
  // The filter runs here, so a grid mismatch throws before anything is imported.
  filter->Update();
  return ImportItkImage(filter->GetOutput());
}
} // namespace

Image::Pointer ConvertConcentration3D(const Image* image, const Image* baseline, bool absolute, bool relative,
                                      double factor)
{
  if (!absolute && !relative)
    return nullptr;
  DoubleVolume::Pointer signal;
  DoubleVolume::Pointer base;
  CastToItkImage(image, signal);
  CastToItkImage(baseline, base);
  // Absolute wins if both flags are set. S = 160, B = 100 and factor 2 give 120 here, 1.2 below.
  if (absolute)
    return RunFunctor<ConvertToConcentrationAbsoluteFunctor<double, double, double>>(signal, base, factor);
  return RunFunctor<ConvertToConcentrationRelativeFunctor<double, double, double>>(signal, base, factor);
}

DataNode::Pointer AddConcentrationNode(DataStorage* storage, Image* image, const std::string& name, DataNode* parent)
{
  // Checked before the node exists, so a refusal leaves the storage untouched.
  if (image == nullptr)
    vrexThrow() << "Cannot generate concentration node. Passed image is null. parameter name: ";
  auto node = DataNode::New();
  node->SetData(image);
  node->SetName(name);
  node->SetVisibility(true);
  storage->Add(node, parent);
  return node;
}
} // namespace vrex
