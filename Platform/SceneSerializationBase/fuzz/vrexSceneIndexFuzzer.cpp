// Fuzz entry point: the bytes as the index.xml of a scene folder that holds a
// small image ("image.nrrd"), a 3D+t image with time bounds ("series.nrrd")
// and a point set ("points.vps"), written once per process. Loading either
// refuses the scene with a vrex::Exception and adds nothing, or adds exactly
// the nodes it returns.

#include "vrexSceneIO.h"

#include <vrexArbitraryTimeGeometry.h>
#include <vrexException.h>
#include <vrexIOUtil.h>
#include <vrexImageCast.h>
#include <vrexPointSet.h>
#include <vrexStandaloneDataStorage.h>

#include <itkImage.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
const char* const SceneFolder = "scene";

template <unsigned int D>
vrex::Image::Pointer MakeImage(const typename itk::Image<short, D>::SizeType& size)
{
  auto itkImage = itk::Image<short, D>::New();
  itkImage->SetRegions(size);
  itkImage->Allocate(true);
  vrex::Image::Pointer image;
  vrex::CastToVrexImage(itkImage.GetPointer(), image);
  return image;
}

// The data files beside the index, written once per process in the working
// folder.
void SaveSceneOnce()
{
  static const bool saved = []()
  {
    std::filesystem::create_directories(SceneFolder);
    const std::string folder = std::string(SceneFolder) + "/";
    vrex::IOUtil::Save(MakeImage<3>({ { 3, 2, 2 } }), folder + "image.nrrd");
    vrex::Image::Pointer seriesImage = MakeImage<4>({ { 2, 2, 1, 3 } });
    auto time = vrex::ArbitraryTimeGeometry::New();
    time->AppendNewTimeStepClone(seriesImage->GetGeometry(0), 0.0, 1.5);
    time->AppendNewTimeStepClone(seriesImage->GetGeometry(0), 1.5, 4.0);
    time->AppendNewTimeStepClone(seriesImage->GetGeometry(0), 4.0, 4.25);
    seriesImage->SetTimeGeometry(time);
    vrex::IOUtil::Save(seriesImage, folder + "series.nrrd");
    auto pointSet = vrex::PointSet::New();
    vrex::Point3D point;
    point[0] = 1.0;
    point[1] = 2.0;
    point[2] = 3.0;
    pointSet->SetPoint(0, point);
    vrex::IOUtil::Save(pointSet, folder + "points.vps");
    return true;
  }();
  if (!saved)
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  SaveSceneOnce();
  {
    std::ofstream index(std::filesystem::path(SceneFolder) / vrex::SceneIO::IndexFileName(),
                        std::ios::binary | std::ios::trunc);
    index.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto storage = vrex::StandaloneDataStorage::New();
  vrex::DataStorage::SetOfObjects::Pointer added;
  try
  {
    added = vrex::SceneIO::New()->LoadScene(SceneFolder, storage);
  }
  catch (const vrex::Exception&)
  {
    if (storage->GetAll()->size() != 0)
      std::abort(); // a refused scene left nodes behind
    return 0;
  }
  if (!added || added->size() != storage->GetAll()->size())
    std::abort(); // the nodes returned are not the nodes added
  return 0;
}
