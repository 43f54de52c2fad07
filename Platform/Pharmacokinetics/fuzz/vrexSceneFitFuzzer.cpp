// Fuzz entry point: the bytes as the index.xml of a scene folder whose data
// files "d0.nrrd" to "d31.nrrd" are one small 3D+t image each, written once
// per process. Every fit the loaded scene holds (model-fit results are
// stored as data properties) is read back from the storage and its model
// parameterizer rebuilt, as the fit inspector does: each step either works
// or refuses the fit with a vrex::Exception. Level windows that load have
// finite widths.

#include <vrexDescriptivePharmacokineticBrixModel.h>
#include <vrexModelFitResultHelper.h>
#include <vrexModelGenerator.h>
#include <vrexSceneIO.h>

#include <vrexArbitraryTimeGeometry.h>
#include <vrexException.h>
#include <vrexIOUtil.h>
#include <vrexLevelWindowProperty.h>
#include <vrexImageCast.h>
#include <vrexStandaloneDataStorage.h>

#include <itkImage.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
const char* const SceneFolder = "scene";

// The data files beside the index, written once per process in the working
// folder.
void SaveSceneDataOnce()
{
  static const bool saved = []()
  {
    std::filesystem::create_directories(SceneFolder);
    using ImageType = itk::Image<short, 4>;
    auto itkImage = ImageType::New();
    itkImage->SetRegions(ImageType::SizeType{ { 2, 2, 1, 3 } });
    itkImage->Allocate(true);
    vrex::Image::Pointer image;
    vrex::CastToVrexImage(itkImage.GetPointer(), image);
    auto time = vrex::ArbitraryTimeGeometry::New();
    time->AppendNewTimeStepClone(image->GetGeometry(0), 0.0, 1.5);
    time->AppendNewTimeStepClone(image->GetGeometry(0), 1.5, 4.0);
    time->AppendNewTimeStepClone(image->GetGeometry(0), 4.0, 4.25);
    image->SetTimeGeometry(time);
    for (int i = 0; i < 32; ++i)
      vrex::IOUtil::Save(image, std::string(SceneFolder) + "/d" + std::to_string(i) + ".nrrd");
    return true;
  }();
  if (!saved)
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  // The pharmacokinetic models register their providers with this library.
  static const auto brix = vrex::DescriptivePharmacokineticBrixModel::New();
  SaveSceneDataOnce();
  {
    std::ofstream index(std::filesystem::path(SceneFolder) / vrex::SceneIO::IndexFileName(),
                        std::ios::binary | std::ios::trunc);
    index.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto storage = vrex::StandaloneDataStorage::New();
  try
  {
    vrex::SceneIO::New()->LoadScene(SceneFolder, storage);
  }
  catch (const vrex::Exception&)
  {
    return 0;
  }
  const auto nodes = storage->GetAll();
  for (const auto& node : *nodes)
  {
    // A level window comes back with finite bounds and widths or not at all.
    if (const auto* property = dynamic_cast<const vrex::LevelWindowProperty*>(node->GetProperty("levelwindow")))
    {
      const vrex::LevelWindow& levelWindow = property->GetLevelWindow();
      if (!std::isfinite(levelWindow.GetWindow()) || !std::isfinite(levelWindow.GetRange()) ||
          !std::isfinite(levelWindow.GetLevel()))
        std::abort();
    }
    for (const std::string& uid : vrex::modelFit::GetFitUIDsOfNode(node, storage))
    {
      const auto fit = vrex::modelFit::CreateFitInfoFromNode(uid, storage);
      if (!fit)
        continue;
      try
      {
        if (!vrex::ModelGenerator::GenerateModelParameterizer(*fit))
          std::abort();
      }
      catch (const vrex::Exception&)
      {
      }
    }
  }
  return 0;
}
