/*
 * Reads PNG pixels through ITK unless pngDecodedHere claims the file; then decodePNG fills the
 * buffer, its errors passed through asImageIOError.
 */
#include "crgImageFilePNGImageIO.h"

#include "crgImageFileCheckRules.h"

namespace crg
{
  namespace imagefile
  {
    void PNGImageIO::Read(void* buffer)
    {
      if (!rules::pngDecodedHere(m_FileName))
        return Superclass::Read(buffer);
      rules::asImageIOError(m_FileName, [&]() { rules::decodePNG(m_FileName, buffer, GetImageSizeInBytes()); });
    }
  } // namespace imagefile
} // namespace crg
