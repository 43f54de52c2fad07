#ifndef VREXDICOMTESTSERIES_H
#define VREXDICOMTESTSERIES_H

// DICOM series written for tests with ITK's GDCM image IO from slabs of the
// Colin27 head (mricron-data) or synthetic volumes: one file per slice, the
// study, frame of reference, modality and patient tags of every file, and
// the tags a test gives. Header only (ITK and GoogleTest).

#include <itkGDCMImageIO.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>
#include <itkNiftiImageIO.h>
#include <itkRegionOfInterestImageFilter.h>
#include <itkShrinkImageFilter.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vrex::dicomtest
{
using ShortImage = itk::Image<short, 3>;
// "gggg|eeee" (lower-case hex, as ITK's GDCM image IO names them) to value.
using Tags = std::map<std::string, std::string>;

inline const char* const ColinHead = "/usr/share/mricron/templates/ch2.nii.gz";

// A downsampled slab of the Colin27 head: every sixth voxel, slices
// [first, first + count) of the result.
inline ShortImage::Pointer ColinSlab(unsigned int first, unsigned int count)
{
  auto reader = itk::ImageFileReader<ShortImage>::New();
  reader->SetImageIO(itk::NiftiImageIO::New());
  reader->SetFileName(ColinHead);
  auto shrink = itk::ShrinkImageFilter<ShortImage, ShortImage>::New();
  shrink->SetInput(reader->GetOutput());
  shrink->SetShrinkFactors(6);
  shrink->Update();
  ShortImage::RegionType region = shrink->GetOutput()->GetLargestPossibleRegion();
  region.SetIndex(2, region.GetIndex(2) + first);
  region.SetSize(2, count);
  auto slab = itk::RegionOfInterestImageFilter<ShortImage, ShortImage>::New();
  slab->SetInput(shrink->GetOutput());
  slab->SetRegionOfInterest(region);
  slab->Update();
  ShortImage::Pointer image = slab->GetOutput();
  image->DisconnectPipeline();
  return image;
}

// Slice k of the volume as a one-slice volume (with its own origin).
inline ShortImage::Pointer Slice(const ShortImage* volume, unsigned int k)
{
  ShortImage::RegionType region = volume->GetLargestPossibleRegion();
  region.SetIndex(2, region.GetIndex(2) + k);
  region.SetSize(2, 1);
  auto extract = itk::RegionOfInterestImageFilter<ShortImage, ShortImage>::New();
  extract->SetInput(volume);
  extract->SetRegionOfInterest(region);
  extract->Update();
  ShortImage::Pointer slice = extract->GetOutput();
  slice->DisconnectPipeline();
  return slice;
}

// Writes one DICOM file of a one-slice image with ITK's GDCM image IO; the
// study, frame of reference, modality and the given tags ("gggg|eeee").
inline void WriteDICOMFile(ShortImage* slice, const std::string& path, const Tags& tags)
{
  auto& dictionary = slice->GetMetaDataDictionary();
  const Tags common = { { "0008|0016", "1.2.840.10008.5.1.4.1.1.4" },
                        { "0008|0060", "MR" },
                        { "0010|0010", "Test^Colin" },
                        { "0020|000d", "1.2.826.0.1.3680043.2.1125.88.100" },
                        { "0020|0052", "1.2.826.0.1.3680043.2.1125.88.101" } };
  for (const auto& tag : common)
    itk::EncapsulateMetaData<std::string>(dictionary, tag.first, tag.second);
  for (const auto& tag : tags)
    itk::EncapsulateMetaData<std::string>(dictionary, tag.first, tag.second);
  auto io = itk::GDCMImageIO::New();
  io->KeepOriginalUIDOn();
  auto writer = itk::ImageFileWriter<ShortImage>::New();
  writer->SetImageIO(io);
  writer->SetInput(slice);
  writer->SetFileName(path);
  writer->Update();
}

struct SeriesFile
{
  std::string name;
  Tags tags; // besides series and instance UIDs and the instance number
};

// Writes slice k of volume as files[k] of the series uid in directory;
// instance number k + 1 unless the file's tags give one, SOP instance UID
// <instances>.<k + 1> (instances: uid when empty).
inline void WriteSeries(const ShortImage* volume, const std::string& directory, const std::string& uid,
                        const std::vector<SeriesFile>& files, std::string instances = "")
{
  if (instances.empty())
    instances = uid;
  std::filesystem::create_directories(directory);
  ASSERT_EQ(files.size(), volume->GetLargestPossibleRegion().GetSize(2));
  for (unsigned int k = 0; k < files.size(); ++k)
  {
    Tags tags = files[k].tags;
    tags["0020|000e"] = uid;
    tags["0008|0018"] = instances + "." + std::to_string(k + 1);
    tags.emplace("0020|0013", std::to_string(k + 1));
    ShortImage::Pointer slice = Slice(volume, k);
    WriteDICOMFile(slice, directory + "/" + files[k].name, tags);
  }
}
} // namespace vrex::dicomtest

#endif
