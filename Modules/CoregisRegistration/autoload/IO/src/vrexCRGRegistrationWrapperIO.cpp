/*
 * Reads and writes registrations as crgr files for the platform's file IO. The constructor sets
 * the file types and registers the object as a service; the framework then asks for a confidence
 * level before DoRead or Write runs. Write goes either straight to a path or, for an output
 * stream, through a temporary directory whose one file is copied into the stream. Both routes
 * share WriteToPath, which tries the supported dimension pairs in turn. Reading and writing switch
 * to the "C" locale for their duration, so that numbers keep a decimal point whatever the user's
 * locale.
 */
#include "vrexCRGRegistrationWrapperIO.h"

#include "vrexWriteReg.h"

#include <crgKernelLoaderStack.h>
#include <crgLazyFileFieldKernelLoader.h>
#include <crgRegistrationFileReader.h>
#include <pxModule.h>
#include <pxModuleRegistry.h>
#include <vrexCRGRegistrationWrapper.h>
#include <vrexCustomMimeType.h>
#include <vrexException.h>
#include <vrexLocaleSwitch.h>
#include <vrexUIDGenerator.h>

#include <filesystem>
#include <fstream>

namespace vrex
{
  namespace
  {
    CustomMimeType WriterMimeType()
    {
      CustomMimeType mimeType;
      mimeType.SetCategory(CRGRegistrationWrapperIO::MimeTypeCategory());
      mimeType.SetComment(CRGRegistrationWrapperIO::MimeTypeCategory());
      mimeType.AddExtension("crgr");
      return mimeType;
    }

    // Reading accepts more names than writing: the writer's "crgr" plus the xml and upper-case
    // spellings. An extension added to the writer type is therefore readable too, but not the
    // other way round.
    CustomMimeType ReaderMimeType()
    {
      CustomMimeType mimeType = WriterMimeType();
      mimeType.AddExtension("crgr.xml");
      mimeType.AddExtension("CRGR");
      mimeType.AddExtension("CRGR.XML");
      return mimeType;
    }

    /** A new empty directory under the system's temporary directory; removed
     * with everything in it when the object goes. */
    class TemporaryDirectory
    {
    public:
      TemporaryDirectory()
      {
        namespace fs = std::filesystem;
        UIDGenerator generator("crgr-stream-");
        for (int attempt = 0; attempt < 100 && m_Path.empty(); ++attempt)
        {
          const fs::path candidate = fs::temp_directory_path() / generator.GetUID();
          std::error_code error;
          // create_directory returns false without an error when the name already exists, so a
          // directory made by someone else is never adopted and later deleted. A clash or an error
          // leaves m_Path empty and the loop tries the next name, at most 100 times.
          if (fs::create_directory(candidate, error))
          {
            m_Path = candidate.string();
          }
        }
        if (m_Path.empty())
        {
          vrexThrow() << "Cannot write the registration into the stream: no temporary directory can be created.";
        }
      }
      ~TemporaryDirectory()
      {
        // The overload with an error code is used because a destructor must not throw; a directory
        // that cannot be removed stays behind silently.
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
      }
      TemporaryDirectory(const TemporaryDirectory&) = delete;
      TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
      const std::string& Path() const { return m_Path; }

    private:
      std::string m_Path;
    };
  } // namespace

  CRGRegistrationWrapperIO::CRGRegistrationWrapperIO()
    : AbstractFileIO(CRGRegistrationWrapper::GetStaticNameOfClass())
  {
    SetWriterMimeType(WriterMimeType());
    SetWriterDescription(MimeTypeCategory());
    SetReaderMimeType(ReaderMimeType());
    SetReaderDescription(MimeTypeCategory());
    px::Module* module = px::ModuleRegistry::GetModule("VrexCoregisRegistrationIO");
    // The service is registered with a null context when the module is not found by this name, so
    // the name must match the module's own.
    RegisterService(module ? module->GetModuleContext() : nullptr);
  }

  CRGRegistrationWrapperIO::CRGRegistrationWrapperIO(const CRGRegistrationWrapperIO& other) = default;

  CRGRegistrationWrapperIO::~CRGRegistrationWrapperIO() = default;

  // The copy constructor is defaulted, so a clone does not run the registration calls in the
  // constructor body above. The caller owns the returned object.
  CRGRegistrationWrapperIO* CRGRegistrationWrapperIO::IOClone() const
  {
    return new CRGRegistrationWrapperIO(*this);
  }

  IFileIO::ConfidenceLevel CRGRegistrationWrapperIO::GetReaderConfidenceLevel() const
  {
    const std::string path = GetLocalFileName();
    if (path.empty())
    {
      return Unsupported;
    }
    // A directory opens as a stream on Linux but is no file to read.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
    {
      return Unsupported;
    }
    // Only the opening is tested, not the content: a damaged registration file still counts as
    // supported here and fails later in DoRead.
    std::ifstream in(path);
    return in.good() ? Supported : Unsupported;
  }

  IFileIO::ConfidenceLevel CRGRegistrationWrapperIO::GetWriterConfidenceLevel() const
  {
    const auto* wrapper = dynamic_cast<const CRGRegistrationWrapper*>(GetInput());
    if (!wrapper)
    {
      return Unsupported;
    }
    // This tests the dimensions of the registration, not its kernels. A kernel that no writer
    // accepts still gives Supported, and the save then fails with an exception in WriteToPath.
    return DimHelper<3, 3, CanWrite>::Execute(wrapper, "") ? Supported : Unsupported;
  }

  std::vector<BaseData::Pointer> CRGRegistrationWrapperIO::DoRead()
  {
    LocaleSwitch localeSwitch("C");
    const std::string path = GetLocalFileName();
    if (path.empty())
    {
      vrexThrow() << "Cannot read file. Filename has not been set!";
    }
    // Field kernels are loaded at once: the lazy loaders leave the stack.
    crg::io::StaticKernelLoaderStack::unregisterProvider(
      crg::io::LazyFileFieldKernelLoader<2, 2>::getStaticProviderName());
    crg::io::StaticKernelLoaderStack::unregisterProvider(
      crg::io::LazyFileFieldKernelLoader<3, 3>::getStaticProviderName());

    // The loader stack is static, so the removal above outlasts this read: framework readers used
    // directly afterwards find no lazy field loaders either, even when they prefer lazy loading as
    // this one does.
    auto reader = crg::io::RegistrationFileReader::New();
    reader->setPreferLazyLoading(true);
    const auto registration = reader->read(path);
    std::vector<BaseData::Pointer> result;
    result.push_back(CRGRegistrationWrapper::New(registration.GetPointer()).GetPointer());
    return result;
  }

  void CRGRegistrationWrapperIO::WriteToPath(const std::string& path) const
  {
    const auto* wrapper = dynamic_cast<const CRGRegistrationWrapper*>(GetInput());
    LocaleSwitch localeSwitch("C");
    bool written = false;
    try
    {
      // Execute returns false when the registration has other dimensions, so the chain stops at
      // the pair that fits: a 2D-to-2D registration passes three refusals and is written by the
      // last call. A failure while writing is an exception instead and ends the chain.
      written = WriteReg<3, 3>::Execute(wrapper, path) || WriteReg<3, 2>::Execute(wrapper, path) ||
                WriteReg<2, 3>::Execute(wrapper, path) || WriteReg<2, 2>::Execute(wrapper, path);
    }
    catch (const std::exception& exception)
    {
      vrexThrow() << exception.what();
    }
    if (!written)
    {
      vrexThrow() << "Cannot write registration. Currently only registrations up to 4D are supported.";
    }
  }

  void CRGRegistrationWrapperIO::Write()
  {
    const BaseData* input = GetInput();
    if (!input)
    {
      vrexThrow() << "Cannot write data. Data pointer is nullptr.";
    }
    if (!dynamic_cast<const CRGRegistrationWrapper*>(input))
    {
      vrexThrow() << "Cannot write data. Data pointer is not a Registration wrapper.";
    }
    std::ostream* stream = GetOutputStream();
    if (!stream)
    {
      WriteToPath(GetOutputLocation());
      return;
    }

    // A stream gets the registration file alone; field files cannot go with
    // it, so a registration that needs them is refused.
    TemporaryDirectory directory;
    const std::string file = "registration.crgr";
    WriteToPath(directory.Path() + "/" + file);
    for (const auto& entry : std::filesystem::directory_iterator(directory.Path()))
    {
      if (entry.path().filename() != file)
      {
        vrexThrow() << "Cannot write the registration into an output stream: its kernels need field files beside "
                       "the registration file, which a stream cannot carry. Save it to a file instead.";
      }
    }
    // Binary mode keeps the bytes as they were written. The stream is declared after the
    // directory, so it closes before the directory is removed.
    std::ifstream in(directory.Path() + "/" + file, std::ios::binary);
    *stream << in.rdbuf();
    // Inserting a buffer that yields no characters sets the fail bit, so this also catches a
    // temporary file that could not be opened or is empty.
    if (!*stream)
    {
      vrexThrow() << "Cannot write the registration into the output stream.";
    }
  }
} // namespace vrex
