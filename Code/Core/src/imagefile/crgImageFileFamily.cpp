// The choice of a reader: the format family of a file from its first bytes
// and its name, made here and not by asking ITK's image IOs (their
// CanReadFile parses the file with third-party code before any check of
// ours: libjpeg ends the process on a JPEG cut in its header, GDCM on a
// damaged DICOM file), and the one ITK image IO of that family.

#include "crgImageFileBMPImageIO.h"
#include "crgImageFileCheckRules.h"
#include "crgImageFileNiftiImageIO.h"
#include "crgImageFilePNGImageIO.h"
#include "crgImageFileTIFFImageIO.h"

#include "itkGiplImageIO.h"
#include "itkJPEGImageIO.h"
#include "itkMetaImageIO.h"
#include "itkNrrdImageIO.h"
#include "itkVTKImageIO.h"
#include "itksys/SystemTools.hxx"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <fstream>

namespace crg
{
  namespace imagefile
  {
    namespace
    {
      bool endsWith(const std::string& text, const char* suffix)
      {
        const std::size_t n = std::strlen(suffix);
        return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
      }

      bool startsWith(const std::array<unsigned char, 132>& head, std::size_t count, const char* magic,
                      std::size_t length, std::size_t at = 0)
      {
        return count >= at + length && std::memcmp(head.data() + at, magic, length) == 0;
      }
    } // namespace

    FileFamily IdentifyImageFile(const std::string& filePath)
    {
      // A pipe or a device is never opened: its open or read may block.
      if (!SpecialFileKind(filePath).empty())
      {
        return FileFamily::Unknown;
      }
      std::ifstream file(filePath, std::ios::in | std::ios::binary);
      if (!file.is_open() || itksys::SystemTools::FileIsDirectory(filePath))
      {
        return FileFamily::Unknown;
      }
      std::array<unsigned char, 132> head{};
      file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
      const auto count = static_cast<std::size_t>(file.gcount());

      std::string name = itksys::SystemTools::GetFilenameName(filePath);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      // Formats whose files begin with free data or text: the name decides
      // (an Analyze ".img" may begin with any bytes).
      for (const char* extension : { ".nii", ".nii.gz", ".hdr", ".img", ".img.gz", ".hdr.gz" })
        if (endsWith(name, extension))
          return FileFamily::NIfTI;
      if (endsWith(name, ".mha") || endsWith(name, ".mhd"))
        return FileFamily::MetaImage;
      if (endsWith(name, ".gipl") || endsWith(name, ".gipl.gz"))
        return FileFamily::GIPL;
      if (endsWith(name, ".vtk"))
        return FileFamily::VTK;
      // The others by their signature, whatever their name.
      if (startsWith(head, count, "NRRD", 4))
        return FileFamily::NRRD;
      if (startsWith(head, count, "\x89PNG\r\n\x1a\n", 8))
        return FileFamily::PNG;
      if (startsWith(head, count, "\xff\xd8", 2))
        return FileFamily::JPEG;
      if (startsWith(head, count, "II*\0", 4) || startsWith(head, count, "MM\0*", 4) ||
          startsWith(head, count, "II+\0", 4) || startsWith(head, count, "MM\0+", 4))
        return FileFamily::TIFF;
      if (startsWith(head, count, "BM", 2))
        return FileFamily::BMP;
      if (startsWith(head, count, "DICM", 4, 128))
        return FileFamily::DICOM;
      return FileFamily::Unknown;
    }

    const char* FileFamilyName(FileFamily family)
    {
      switch (family)
      {
        case FileFamily::NRRD: return "NRRD";
        case FileFamily::NIfTI: return "NIfTI/Analyze";
        case FileFamily::MetaImage: return "MetaImage";
        case FileFamily::VTK: return "VTK";
        case FileFamily::GIPL: return "GIPL";
        case FileFamily::BMP: return "BMP";
        case FileFamily::PNG: return "PNG";
        case FileFamily::JPEG: return "JPEG";
        case FileFamily::TIFF: return "TIFF";
        case FileFamily::DICOM: return "DICOM";
        case FileFamily::Unknown: break;
      }
      return "unknown";
    }

    itk::ImageIOBase::Pointer CreateImageIOOfFamily(FileFamily family)
    {
      switch (family)
      {
        case FileFamily::NRRD: return itk::NrrdImageIO::New().GetPointer();
        case FileFamily::NIfTI: return NiftiImageIO::New().GetPointer();
        case FileFamily::MetaImage: return itk::MetaImageIO::New().GetPointer();
        case FileFamily::VTK: return itk::VTKImageIO::New().GetPointer();
        case FileFamily::GIPL: return itk::GiplImageIO::New().GetPointer();
        case FileFamily::BMP: return BMPImageIO::New().GetPointer();
        case FileFamily::PNG: return PNGImageIO::New().GetPointer();
        case FileFamily::JPEG: return itk::JPEGImageIO::New().GetPointer();
        case FileFamily::TIFF: return TIFFImageIO::New().GetPointer();
        case FileFamily::DICOM:
        case FileFamily::Unknown: break;
      }
      return nullptr;
    }

    void RefuseSpecialImageFile(const std::string& filePath)
    {
      const std::string special = SpecialFileKind(filePath);
      if (!special.empty())
      {
        rules::refuse("It is " + special + ", not a regular file: it is not read.");
      }
    }

    itk::ImageIOBase::Pointer ChooseImageIO(const std::string& filePath)
    {
      RefuseSpecialImageFile(filePath);
      const FileFamily family = IdentifyImageFile(filePath);
      if (family == FileFamily::DICOM)
      {
        rules::refuse("It is a DICOM file, which only the DICOM reader reads (in a process of its own).");
      }
      if (family == FileFamily::Unknown)
      {
        std::ifstream file(filePath, std::ios::in | std::ios::binary);
        if (!file.is_open() || itksys::SystemTools::FileIsDirectory(filePath))
        {
          rules::refuse("The file cannot be opened.");
        }
        rules::refuse("Its name and first bytes are those of no image format this reader knows (NRRD, NIfTI, "
                      "Analyze, MetaImage, VTK, GIPL, BMP, PNG, JPEG, TIFF).");
      }
      return CreateImageIOOfFamily(family);
    }

    void ConfirmImageIO(itk::ImageIOBase& imageIO, const std::string& filePath)
    {
      // After the checks: the IO's own test (some IOs take their state from
      // it, GIPL whether the file is compressed) is a second opinion.
      if (!imageIO.CanReadFile(filePath.c_str()))
      {
        const std::string family = FileFamilyName(IdentifyImageFile(filePath));
        // Some IOs take only files of their own names: a file of the format under another name is refused
        // for its name.
        const std::string fileName = itksys::SystemTools::LowerCase(itksys::SystemTools::GetFilenameName(filePath));
        const std::string extension = itksys::SystemTools::GetFilenameLastExtension(fileName);
        const auto& names = imageIO.GetSupportedReadExtensions();
        const bool named = std::any_of(names.begin(), names.end(), [&fileName](const std::string& name) {
          const std::string ending = itksys::SystemTools::LowerCase(name);
          return fileName.size() >= ending.size() &&
                 fileName.compare(fileName.size() - ending.size(), ending.size(), ending) == 0;
        });
        if (!names.empty() && !named)
        {
          std::string list;
          for (const std::string& name : names)
            list += (list.empty() ? "\"" : ", \"") + name + "\"";
          const std::string shown = extension.empty() ? std::string("(no extension)") : extension;
          rules::refuse("It is " + family + " data named \"" + shown + "\", and ITK's " + imageIO.GetNameOfClass() +
                        " reads only files named " + list + ": rename it to one of these.");
        }
        rules::refuse(std::string("ITK's ") + imageIO.GetNameOfClass() + " does not take the file as " + family + ".");
      }
    }
  } // namespace imagefile
} // namespace crg
