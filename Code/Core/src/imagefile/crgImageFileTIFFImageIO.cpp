/*
 * Connects the rules for TIFF files to ITK's image IO interface. The information pass stores a
 * description of the file in m_Stack, and the pixel pass decodes from that same description, so
 * ReadImageInformation has to run before Read. Both passes run inside rules::asImageIOError, which
 * is handed the file name. Two free functions take a plain itk::ImageIOBase, find out by
 * dynamic_cast whether it is this reader, and pass on the notes and the time unit of its stack.
 */
#include "crgImageFileTIFFImageIO.h"

#include <fstream>

namespace crg
{
  namespace imagefile
  {
    TIFFImageIO::TIFFImageIO()
    {
      for (const char* extension : { ".tif", ".tiff", ".TIF", ".TIFF" })
        AddSupportedReadExtension(extension);
    }

    bool TIFFImageIO::CanReadFile(const char* fileName)
    {
      // Either byte order, classic TIFF (42) or BigTIFF (43).
      std::ifstream file(fileName, std::ios::in | std::ios::binary);
      // A file that cannot be opened or has fewer than four bytes fails the read and is refused.
      unsigned char start[4] = {};
      if (!file.read(reinterpret_cast<char*>(start), 4))
        return false;
      // The number after the byte-order mark is stored in that same order: 42 is the bytes 42, 0
      // after II but 0, 42 after MM.
      return (start[0] == 'I' && start[1] == 'I' && (start[2] == 42 || start[2] == 43) && start[3] == 0) ||
             (start[0] == 'M' && start[1] == 'M' && start[2] == 0 && (start[3] == 42 || start[3] == 43));
    }

    void TIFFImageIO::ReadImageInformation()
    {
      rules::asImageIOError(m_FileName, [this]() { m_Stack = rules::readTIFFInformation(m_FileName, *this); });
    }

    void TIFFImageIO::Read(void* buffer)
    {
      rules::asImageIOError(m_FileName,
                            [&]() { rules::decodeTIFF(m_FileName, m_Stack, buffer, GetImageSizeInBytes()); });
    }

    void TIFFImageIO::Write(const void*)
    {
      itkExceptionMacro("This TIFF reader does not write files.");
    }

    std::vector<std::string> ReadNotes(const itk::ImageIOBase& imageIO)
    {
      const auto* tiff = dynamic_cast<const TIFFImageIO*>(&imageIO);
      return tiff != nullptr ? tiff->GetStack().notes : std::vector<std::string>();
    }

    namespace rules
    {
      bool tiffTimeUnit(const itk::ImageIOBase& imageIO, TimeUnit& unit)
      {
        const auto* tiff = dynamic_cast<const TIFFImageIO*>(&imageIO);
        if (tiff == nullptr)
          return false;
        // A fourth dimension of size 1 has no time steps, so its missing unit is not reported as
        // assumed.
        const bool steps = imageIO.GetNumberOfDimensions() >= 4 && imageIO.GetDimensions(3) > 1;
        if (tiff->GetStack().timeUnitMilliseconds > 0.0)
        {
          unit.milliseconds = tiff->GetStack().timeUnitMilliseconds;
          // The comparisons are exact: 1000.0 is named seconds, while 999.9 gets the general name
          // and keeps its value in milliseconds.
          unit.name = unit.milliseconds == 1000.0 ? "seconds" : unit.milliseconds == 1.0 ? "milliseconds"
                      : unit.milliseconds == 60000.0                               ? "minutes"
                                                                                    : "the file's unit";
        }
        else
          unit.assumed = steps;
        return true;
      }
    } // namespace rules
  } // namespace imagefile
} // namespace crg
