/*
 * Puts the shared image file checks behind the framework's own interface and exception type. Calls
 * that can be refused run inside guarded, which turns a refusal into a framework exception
 * carrying the file path; the memory queries are passed straight through. Callers can check a file
 * before its header is read, check again once an image IO holds the header, and then read or
 * decode. A process-wide reader for isolated reading is also kept here, behind a mutex.
 */
#include "crgImageFileGuard.h"

#include "crgExceptionObject.h"

#include "imagefile/crgImageFileCheck.h"

#include <mutex>
#include <utility>

namespace crg
{
  namespace core
  {
    namespace
    {
      // Runs a check of the shared image file checks; a refusal becomes the
      // framework's exception naming the file.
      template <typename TCheck>
      void guarded(const std::string& filePath, TCheck check)
      {
        // Only refusals are translated; any other exception from the check passes through
        // unchanged.
        try
        {
          check();
        }
        catch (const imagefile::Refusal& refusal)
        {
          const char* subject = refusal.subject() == imagefile::Refusal::Subject::Data ? "file" : "image file";
          crgGenericDefaultExceptionMacro(<< "Cannot read " << subject << ". " << refusal.what()
                                          << " File: " << filePath);
        }
      }
    } // namespace

    std::uint64_t getPhysicalMemoryBytes()
    {
      return imagefile::PhysicalMemoryBytes();
    }

    std::uint64_t getProcessMemoryLimitBytes()
    {
      return imagefile::ProcessMemoryLimitBytes();
    }

    std::uint64_t getMemoryLeftBytes()
    {
      // The figures are taken anew on each call, so two calls may give different results while
      // memory use changes.
      return imagefile::MemoryLeftBytes(imagefile::CurrentMemoryFigures());
    }

    std::string describeMemoryShortfall(double bytes, const std::string& what)
    {
      return imagefile::MemoryShortfall(bytes, what);
    }

    std::string describeMemoryFigures()
    {
      return imagefile::MemoryFiguresText(imagefile::CurrentMemoryFigures());
    }

    void checkFileDataFitsMemory(double bytes, const std::string& filePath, const std::string& what)
    {
      guarded(filePath, [&]() { imagefile::CheckDataFitsMemory(bytes, filePath, what); });
    }

    itk::ImageIOBase::Pointer chooseImageIO(const std::string& filePath)
    {
      // Declared outside the lambda because guarded returns nothing; the check hands its result
      // back through the captured reference.
      itk::ImageIOBase::Pointer imageIO;
      guarded(filePath, [&]() { imageIO = imagefile::ChooseImageIO(filePath); });
      return imageIO;
    }

    void refuseSpecialImageFile(const std::string& filePath)
    {
      guarded(filePath, [&]() { imagefile::RefuseSpecialImageFile(filePath); });
    }

    std::string getImageFileFamilyName(const std::string& filePath)
    {
      return imagefile::FileFamilyName(imagefile::IdentifyImageFile(filePath));
    }

    void confirmImageIO(itk::ImageIOBase& imageIO, const std::string& filePath)
    {
      guarded(filePath, [&]() { imagefile::ConfirmImageIO(imageIO, filePath); });
    }

    void readImageInformation(itk::ImageIOBase& imageIO, const std::string& filePath)
    {
      guarded(filePath, [&]() { imagefile::ReadImageInformation(imageIO, filePath); });
    }

    void checkImageFileBeforeReading(const std::string& filePath, ImageFileReadExtent extent)
    {
      // The typed readers (itk::ImageFileReader) allocate without a look at
      // the header, so the header's checks are made here too.
      guarded(filePath, [&]() {
        // The final true asks for the header's checks as well; checkImageFileBeforeHeader passes
        // false there.
        imagefile::CheckBeforeReading(filePath,
                                      extent == ImageFileReadExtent::Complete ? imagefile::ReadExtent::Complete
                                                                              : imagefile::ReadExtent::HeaderOnly,
                                      true);
      });
    }

    void checkImageIOAllocation(const itk::ImageIOBase& imageIO, const std::string& filePath)
    {
      // Needs an image IO that has already read its header, since the check works on what the
      // header declared.
      guarded(filePath, [&]() { imagefile::CheckAfterHeader(imageIO, filePath); });
    }

    void checkImageFileBeforeHeader(const std::string& filePath)
    {
      // The counterpart for callers that read the header themselves: the header's checks are left
      // out here and can follow through checkImageIOAllocation.
      guarded(filePath,
              [&]() { imagefile::CheckBeforeReading(filePath, imagefile::ReadExtent::Complete, false); });
    }

    void checkImageIOAllocationDecodedByCaller(const itk::ImageIOBase& imageIO, const std::string& filePath)
    {
      guarded(filePath, [&]() {
        // Tells the check that the caller unpacks compressed data itself, as with decodeImageData,
        // instead of leaving that to the image IO.
        imagefile::CheckAfterHeader(imageIO, filePath, imagefile::CompressedData::DecodedByCaller);
      });
    }

    bool canDecodeImageData(const itk::ImageIOBase& imageIO, const std::string& filePath)
    {
      bool can = false;
      guarded(filePath, [&]() { can = imagefile::CanDecodeImageData(imageIO, filePath); });
      return can;
    }

    void decodeImageData(const itk::ImageIOBase& imageIO, const std::string& filePath, void* buffer,
                         std::uint64_t bytes)
    {
      // The buffer belongs to the caller and its size is passed in bytes, not in pixels.
      guarded(filePath, [&]() { imagefile::DecodeImageData(imageIO, filePath, buffer, bytes); });
    }

    namespace
    {
      std::mutex& isolatedReaderMutex()
      {
        // A function-local static is built on first use, so the mutex is ready even when another
        // translation unit calls in during static initialisation.
        static std::mutex mutex;
        return mutex;
      }

      IsolatedImageFileReader& isolatedReader()
      {
        // Access only while holding isolatedReaderMutex; the returned reference itself gives no
        // protection.
        static IsolatedImageFileReader reader;
        return reader;
      }
    } // namespace

    void setIsolatedImageFileReader(IsolatedImageFileReader reader)
    {
      // Replaces the reader for the whole process; callers that fetched the earlier one keep their
      // own copy.
      std::lock_guard<std::mutex> lock(isolatedReaderMutex());
      isolatedReader() = std::move(reader);
    }

    IsolatedImageFileReader getIsolatedImageFileReader()
    {
      std::lock_guard<std::mutex> lock(isolatedReaderMutex());
      // The copy is made before the lock is released, so the caller can use the reader without
      // holding the mutex and without blocking a later replacement.
      return isolatedReader();
    }
  } // namespace core
} // namespace crg
