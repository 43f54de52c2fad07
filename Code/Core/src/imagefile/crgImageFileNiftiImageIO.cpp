#include "crgImageFileNiftiImageIO.h"

#include "crgImageFileCheckRules.h"

namespace crg
{
  namespace imagefile
  {
    bool NiftiImageIO::CanReadFile(const char* fileName)
    {
      return (fileName != nullptr && rules::nifti2File(fileName)) || Superclass::CanReadFile(fileName);
    }

    void NiftiImageIO::ReadImageInformation()
    {
      if (rules::nifti2File(m_FileName))
        return rules::asImageIOError(m_FileName, [this]() { rules::readNifti2Information(m_FileName, *this); });
      Superclass::ReadImageInformation();
      rules::asImageIOError(m_FileName, [this]() { rules::niftiReadInformation(*this, m_FileName); });
    }

    void NiftiImageIO::Read(void* buffer)
    {
      // Data that ITK's reader does not decode as the file means (NIfTI-2,
      // Analyze data that SPM's scale factor rescales) and all other data
      // the checks can decode: one decoding, tested on the way.
      bool direct = false;
      rules::asImageIOError(m_FileName, [&]() { direct = CanDecodeImageData(*this, m_FileName); });
      if (!direct)
        return Superclass::Read(buffer);
      rules::asImageIOError(m_FileName, [&]() { DecodeImageData(*this, m_FileName, buffer, GetImageSizeInBytes()); });
    }
  } // namespace imagefile
} // namespace crg
