#include "crgImageFileTIFFImageIO.h"

#include "crgImageFileCheckRules.h"

namespace crg
{
  namespace imagefile
  {
    void TIFFImageIO::ReadImageInformation()
    {
      Superclass::ReadImageInformation();
      if (rules::tiffDecodedHere(m_FileName))
        rules::asImageIOError(m_FileName, [this]() { rules::readTIFFInformation(m_FileName, *this); });
    }

    void TIFFImageIO::Read(void* buffer)
    {
      if (!rules::tiffDecodedHere(m_FileName))
        return Superclass::Read(buffer);
      rules::asImageIOError(m_FileName, [&]() { rules::decodeTIFF(m_FileName, buffer, GetImageSizeInBytes()); });
    }
  } // namespace imagefile
} // namespace crg
