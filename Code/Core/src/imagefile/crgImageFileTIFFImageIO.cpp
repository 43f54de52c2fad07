#include "crgImageFileTIFFImageIO.h"

#include "crgImageFileCheckRules.h"

namespace crg
{
  namespace imagefile
  {
    void TIFFImageIO::ReadImageInformation()
    {
      Superclass::ReadImageInformation();
      if (!rules::tiffDecodedHere(m_FileName))
        return;
      try
      {
        rules::readTIFFInformation(m_FileName, *this);
      }
      catch (const Refusal& refusal)
      {
        itkExceptionMacro(<< m_FileName << ": " << refusal.what());
      }
    }

    void TIFFImageIO::Read(void* buffer)
    {
      if (!rules::tiffDecodedHere(m_FileName))
      {
        Superclass::Read(buffer);
        return;
      }
      try
      {
        rules::decodeTIFF(m_FileName, buffer, GetImageSizeInBytes());
      }
      catch (const Refusal& refusal)
      {
        itkExceptionMacro(<< m_FileName << ": " << refusal.what());
      }
    }
  } // namespace imagefile
} // namespace crg
