#include "crgSDXMLFileWriter.h"

#include "crgExceptionObject.h"
#include "crgSDStreamingInterface.h"
#include "crgSDXMLStrWriter.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace crg
{
  namespace structuredData
  {
    namespace
    {
      bool isASCII(const std::string& text)
      {
        for (const char c : text)
        {
          if (static_cast<unsigned char>(c) >= 0x80)
          {
            return false;
          }
        }
        return true;
      }

      /** A file name beside the target that no other writer of this or another
       * process picks at the same time. */
      std::filesystem::path temporaryPathFor(const std::filesystem::path& target)
      {
        static std::atomic<unsigned long> counter{0};
        std::filesystem::path result = target;
        result += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        return result;
      }
    } // namespace

    XMLFileWriter::XMLFileWriter() : _encoding("ISO-8859-1") {}

    XMLFileWriter::~XMLFileWriter() = default;

    void XMLFileWriter::setXSLTFile(const StringType& path)
    {
      _xsltFile = path;
    }

    XMLFileWriter::StringType XMLFileWriter::getXSLTFile() const
    {
      return _xsltFile;
    }

    void XMLFileWriter::write(const StringType& path, const Element* element) const
    {
      if (!element)
      {
        crgDefaultExceptionMacro(
          << "Error, cannot write passed StructuredData element to an xml file. Passed element is NULL.");
      }

      XMLIntendedStrWriter::Pointer strWriter = XMLIntendedStrWriter::New();
      const std::string text = strWriter->write(element);

      // The stylesheet path is written unescaped inside a processing
      // instruction; anything that would end it early or that XML cannot carry
      // would make the file unreadable.
      if (!_xsltFile.empty())
      {
        const bool usable = _xsltFile.find("?>") == std::string::npos &&
                            _xsltFile.find('"') == std::string::npos && canEncodeForXml(_xsltFile);
        if (!usable)
        {
          crgDefaultExceptionMacro(<< "Error, cannot write xml file. The stylesheet path cannot be written into "
                                      "an xml processing instruction. Stylesheet path: "
                                   << _xsltFile);
        }
      }

      // Values are pure ASCII after escaping; only tag and attribute names
      // (and the stylesheet path) can hold other characters, and those are
      // stored as UTF-8. Declaring ISO-8859-1 for them would make the reader
      // decode them wrongly.
      const std::string& encoding = (isASCII(text) && isASCII(_xsltFile)) ? _encoding : std::string("UTF-8");

      std::string content = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n";
      if (!_xsltFile.empty())
      {
        content += "<?xml-stylesheet type=\"text/xsl\" href=\"" + _xsltFile + "\"?>\n";
      }
      content += text;

      namespace fs = std::filesystem;
      std::error_code ec;

      // Write through a symbolic link to the file it names instead of
      // replacing the link.
      fs::path target(path);
      if (fs::is_symlink(fs::symlink_status(target, ec)))
      {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
        {
          target = resolved;
        }
      }

      if (path.empty() || fs::is_directory(target, ec))
      {
        crgDefaultExceptionMacro(<< "Cannot open or create specified file to save. File path: " << path);
      }

      const fs::path temporary = temporaryPathFor(target);
      std::ofstream file(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
      if (!file.is_open())
      {
        crgDefaultExceptionMacro(<< "Cannot open or create specified file to save. File path: " << path);
      }

      file.write(content.data(), static_cast<std::streamsize>(content.size()));
      file.flush();
      const bool written = file.good();
      file.close();
      if (!written || file.fail())
      {
        fs::remove(temporary, ec);
        crgDefaultExceptionMacro(<< "Error while writing xml file. The file was left unchanged. File path: "
                                 << path);
      }

      // A replaced file keeps its permissions.
      const fs::file_status previous = fs::status(target, ec);
      if (!ec && fs::exists(previous))
      {
        fs::permissions(temporary, previous.permissions(), fs::perm_options::replace, ec);
      }

      fs::rename(temporary, target, ec);
      if (ec)
      {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        crgDefaultExceptionMacro(<< "Error while writing xml file. The file was left unchanged. File path: "
                                 << path << "; reason: " << ec.message());
      }
    }

    void XMLFileWriter::write(const StringType& path, const StreamingInterface* object) const
    {
      if (!object)
      {
        crgDefaultExceptionMacro(<< "Error, cannot write passed object to an xml file. Passed interface is NULL.");
      }
      const Element::Pointer element = object->streamToStructuredData();
      this->write(path, element.GetPointer());
    }

  } // namespace structuredData
} // namespace crg
