/*
 * Supplies the IO tests with input and helpers: paths of installed sample files, a synthetic
 * volume with predictable pixels, a DICOM series written from such a volume, a file copy and the
 * text of the logbook. Helpers that use ASSERT macros return void, as GoogleTest requires, and a
 * failed assertion leaves only the helper, so the calling test runs on unless it checks for the
 * failure.
 */
#include "crgIOTestSupport.h"

#include "crgLogbook.h"
#include "crgTestSupport.h"

#include "itkGDCMImageIO.h"
#include "itkImageFileWriter.h"
#include "itkImageRegionIterator.h"
#include "itkMetaDataObject.h"
#include "itkRegionOfInterestImageFilter.h"

#include <filesystem>
#include <sstream>

namespace crg::io::testing
{
  namespace data
  {
    std::string itkExample(const std::string& name)
    {
      return "/usr/share/doc/insighttoolkit5-examples/examples/Data/" + name;
    }

    std::string pydicom(const std::string& relativePath)
    {
      return "/usr/lib/python3/dist-packages/pydicom/data/test_files/" + relativePath;
    }

    std::string gdcmExample()
    {
      return "/usr/share/doc/libgdcm3.0/examples/00191113.dcm";
    }

    std::string niftiExample()
    {
      return "/usr/share/doc/libnifti2-2/examples/ATestReferenceImageForReadingAndWriting.nii.gz";
    }
  } // namespace data

  bool fileExists(const std::string& path)
  {
    std::error_code ec;
    // With the error_code overload a path that cannot be examined counts as missing instead of
    // throwing.
    return std::filesystem::exists(path, ec);
  }

  std::string flushedLogbookText()
  {
    // Entries still queued would be absent from the file, so the flush must come before the read.
    crg::core::Logbook::flush();
    const std::string fileName = crg::core::Logbook::getDefaultLogFileName();
    if (!fileExists(fileName))
    {
      return {};
    }
    return crg::testing::readFile(fileName);
  }

  itk::Image<short, 3>::Pointer makeVolume(unsigned int sx, unsigned int sy, unsigned int sz, short base)
  {
    using ImageType = itk::Image<short, 3>;
    auto image = ImageType::New();
    ImageType::SizeType size;
    size[0] = sx;
    size[1] = sy;
    size[2] = sz;
    image->SetRegions(size);
    image->Allocate();
    // Spacing and origin differ on every axis, so swapped axes show up in a comparison.
    const double spacing[3] = {0.75, 0.5, 2.0};
    const double origin[3] = {-12.5, 30.25, 7.0};
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    short value = base;
    // The iterator runs fastest along x, then y, then z. With sizes 4, 3, 2 and base 100, the
    // pixel at (1, 2, 1) is 100 + 1 + 4 * (2 + 3 * 1) = 121.
    for (itk::ImageRegionIterator<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      it.Set(value++);
    }
    return image;
  }

  void writeDicomSeries(const itk::Image<short, 3>* volume, const std::string& directory,
                        const std::vector<std::string>& fileNames, const std::string& seriesInstanceUID)
  {
    using ImageType = itk::Image<short, 3>;
    std::filesystem::create_directories(directory);
    const auto fullRegion = volume->GetLargestPossibleRegion();
    // One name is needed per slice. The directory already exists when this fails.
    ASSERT_EQ(fileNames.size(), fullRegion.GetSize(2));

    for (unsigned int k = 0; k < fileNames.size(); ++k)
    {
      ImageType::RegionType sliceRegion = fullRegion;
      sliceRegion.SetIndex(2, fullRegion.GetIndex(2) + k);
      // The slice stays a 3D image of depth 1, and the filter moves its origin to the slice
      // position. For an origin of 7.0 and a spacing of 2.0 along z, slice k = 3 lies at 13.0.
      sliceRegion.SetSize(2, 1);
      auto extractor = itk::RegionOfInterestImageFilter<ImageType, ImageType>::New();
      extractor->SetInput(volume);
      extractor->SetRegionOfInterest(sliceRegion);
      extractor->Update();
      ImageType::Pointer slice = extractor->GetOutput();

      auto& dictionary = slice->GetMetaDataDictionary();
      std::ostringstream instanceNumber;
      instanceNumber << (k + 1);
      itk::EncapsulateMetaData<std::string>(dictionary, "0008|0016", "1.2.840.10008.5.1.4.1.1.4");
      // The instance number as suffix gives each file its own instance UID, while the series UID
      // stays shared: series "1.2" yields "1.2.1", "1.2.2" and so on.
      itk::EncapsulateMetaData<std::string>(dictionary, "0008|0018", seriesInstanceUID + "." + instanceNumber.str());
      itk::EncapsulateMetaData<std::string>(dictionary, "0008|0060", "MR");
      itk::EncapsulateMetaData<std::string>(dictionary, "0010|0010", "Test^Phantom");
      itk::EncapsulateMetaData<std::string>(dictionary, "0020|000d", "1.2.826.0.1.3680043.2.1125.77.1");
      itk::EncapsulateMetaData<std::string>(dictionary, "0020|000e", seriesInstanceUID);
      itk::EncapsulateMetaData<std::string>(dictionary, "0020|0013", instanceNumber.str());
      itk::EncapsulateMetaData<std::string>(dictionary, "0020|0052", "1.2.826.0.1.3680043.2.1125.77.2");

      auto dicomIO = itk::GDCMImageIO::New();
      // Without this GDCMImageIO writes UIDs that it generates itself, and the series UID passed
      // in would be lost.
      dicomIO->KeepOriginalUIDOn();
      auto writer = itk::ImageFileWriter<ImageType>::New();
      writer->SetImageIO(dicomIO);
      writer->SetInput(slice);
      writer->SetFileName(directory + "/" + fileNames[k]);
      writer->Update();
    }
  }

  void copyFile(const std::string& from, const std::string& to)
  {
    std::error_code ec;
    const auto parent = std::filesystem::path(to).parent_path();
    if (!parent.empty())
    {
      std::filesystem::create_directories(parent, ec);
    }
    // This call sets ec anew, so a directory that could not be created above shows up as a failed
    // copy.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << "cannot copy " << from << " to " << to << ": " << ec.message();
  }
} // namespace crg::io::testing
