/*
 * Reads BMP files for which rules::bmpDecodedHere holds by the rules functions and leaves the
 * others to ITK's reader. ReadImageInformation and Read ask the same question, so header and
 * pixels come from the same decoder.
 */
#include "crgImageFileBMPImageIO.h"

#include "crgImageFileCheckRules.h"

namespace crg
{
  namespace imagefile
  {
    bool BMPImageIO::CanReadFile(const char* fileName)
    {
      return Superclass::CanReadFile(fileName) || (fileName != nullptr && rules::bmpDecodedHere(fileName));
    }

    void BMPImageIO::ReadImageInformation()
    {
      if (!rules::bmpDecodedHere(m_FileName))
        return Superclass::ReadImageInformation();
      rules::asImageIOError(m_FileName, [this]() { rules::readBMPInformation(m_FileName, *this); });
    }

    void BMPImageIO::Read(void* buffer)
    {
      if (!rules::bmpDecodedHere(m_FileName))
        return Superclass::Read(buffer);
      // The buffer size comes from the header values, so ReadImageInformation must have run
      // before.
      rules::asImageIOError(m_FileName, [&]() { rules::decodeBMP(m_FileName, buffer, GetImageSizeInBytes()); });
    }
  } // namespace imagefile
} // namespace crg
