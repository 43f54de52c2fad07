#include "vrexImageFileCheck.h"

#include "vrexException.h"
#include "vrexItkImageIO.h"
#include "vrexPlatformDiagnostics.h"

#include <crgImageFileCheck.h>

namespace vrex
{
namespace detail
{
namespace
{
// Runs a check of the shared image file checks; a refusal becomes the
// toolkit's exception naming the file.
template <typename TCheck>
void Guarded(const std::string& filePath, TCheck check)
{
  try
  {
    check();
  }
  catch (const crg::imagefile::Refusal& refusal)
  {
    vrexThrow() << "Cannot read the image \"" << filePath << "\": " << refusal.what();
  }
}
} // namespace

void CheckFileDataFitsMemory(double bytes, const std::string& filePath, const std::string& what)
{
  Guarded(filePath, [&]() { crg::imagefile::CheckDataFitsMemory(bytes, filePath, what); });
}

bool IsImageFileOfItkFamily(const std::string& filePath)
{
  return crg::imagefile::CreateImageIOOfFamily(crg::imagefile::IdentifyImageFile(filePath)).IsNotNull();
}

itk::ImageIOBase::Pointer ChooseImageIO(const std::string& filePath)
{
  itk::ImageIOBase::Pointer io;
  Guarded(filePath, [&]() { io = crg::imagefile::ChooseImageIO(filePath); });
  return io;
}

void ConfirmImageIO(itk::ImageIOBase& imageIO, const std::string& filePath)
{
  Guarded(filePath, [&]() { crg::imagefile::ConfirmImageIO(imageIO, filePath); });
}

bool BmpFourthByteIsUnused(const std::string& filePath)
{
  return crg::imagefile::BmpFourthByteIsUnused(filePath);
}

void CheckImageFileBeforeReading(const std::string& filePath)
{
  // The platform's reader runs CheckImageIOAllocation itself once it has
  // read the header.
  Guarded(filePath, [&]() {
    crg::imagefile::CheckBeforeReading(filePath, crg::imagefile::ReadExtent::Complete, false);
  });
}

void ReadImageInformation(itk::ImageIOBase& imageIO, const std::string& filePath)
{
  Guarded(filePath, [&]() { crg::imagefile::ReadImageInformation(imageIO, filePath); });
}

void CheckImageIOAllocation(const itk::ImageIOBase& imageIO, const std::string& filePath, bool decodedByCaller)
{
  Guarded(filePath, [&]() {
    crg::imagefile::CheckAfterHeader(imageIO, filePath,
                                     decodedByCaller ? crg::imagefile::CompressedData::DecodedByCaller
                                                     : crg::imagefile::CompressedData::Tested);
  });
}

bool CanDecodeImageData(const itk::ImageIOBase& imageIO, const std::string& filePath)
{
  bool can = false;
  Guarded(filePath, [&]() { can = crg::imagefile::CanDecodeImageData(imageIO, filePath); });
  return can;
}

void DecodeImageData(const itk::ImageIOBase& imageIO, const std::string& filePath, void* buffer, std::uint64_t bytes)
{
  Guarded(filePath, [&]() { crg::imagefile::DecodeImageData(imageIO, filePath, buffer, bytes); });
}

double TimeUnitInMilliseconds(const itk::ImageIOBase& imageIO, const std::string& filePath)
{
  crg::imagefile::TimeUnit unit;
  Guarded(filePath, [&]() { unit = crg::imagefile::FourthAxisTimeUnit(imageIO, filePath); });
  // Time bounds the platform wrote beside the axis give the steps in
  // milliseconds themselves; without them a unit the file does not name is
  // a guess the user is told about.
  if (unit.assumed && !imageIO.GetMetaDataDictionary().HasKey(ItkImageIO::TIME_BOUNDS_KEY()))
    vrex::platform::Diagnostics::Warning("The time axis of \"" + filePath +
                                         "\" names no unit; its numbers are taken as " + unit.name + ".");
  return unit.milliseconds;
}

void WarnOfReadNotes(const itk::ImageIOBase& imageIO, const std::string& filePath)
{
  for (const std::string& note : crg::imagefile::ReadNotes(imageIO))
    vrex::platform::Diagnostics::Warning("The file \"" + filePath + "\" is read, but " + note + ".");
}

} // namespace detail
} // namespace vrex
