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
      {
        Superclass::ReadImageInformation();
        return;
      }
      try
      {
        rules::readBMPInformation(m_FileName, *this);
      }
      catch (const Refusal& refusal)
      {
        itkExceptionMacro(<< m_FileName << ": " << refusal.what());
      }
    }

    void BMPImageIO::Read(void* buffer)
    {
      if (!rules::bmpDecodedHere(m_FileName))
      {
        Superclass::Read(buffer);
        return;
      }
      try
      {
        rules::decodeBMP(m_FileName, buffer, GetImageSizeInBytes());
      }
      catch (const Refusal& refusal)
      {
        itkExceptionMacro(<< m_FileName << ": " << refusal.what());
      }
    }
  } // namespace imagefile
} // namespace crg
