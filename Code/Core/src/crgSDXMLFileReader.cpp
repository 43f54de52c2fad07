/*
 * Loads an XML file completely into memory, hands the text to XMLStrReader and marks the resulting
 * container with its source. The container is also kept in _lastTree, from which getXMLContent
 * takes the document element. The overload for a StreamingInterface builds on both steps, so the
 * read must come before getXMLContent.
 */
#include "crgSDXMLFileReader.h"

#include "crgExceptionObject.h"
#include "crgSDStreamingInterface.h"
#include "crgSDXMLStrReader.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace crg
{
  namespace structuredData
  {
    XMLFileReader::XMLFileReader() = default;

    XMLFileReader::~XMLFileReader() = default;

    Element::Pointer XMLFileReader::read(const std::string& path)
    {
      std::error_code ec;
      std::ifstream file;
      // An empty path or a directory leaves the stream closed, so both end in the same error as a
      // failed open.
      if (!path.empty() && !std::filesystem::is_directory(path, ec))
      {
        file.open(path, std::ios::in | std::ios::binary);
      }
      if (!file.is_open())
      {
        crgDefaultExceptionMacro(<< "Cannot open or create specified file to load. File path: " << path);
      }

      std::string content;
      bool readFailed = false;
      try
      {
        // The iterators read the stream buffer directly, so a failure may appear as an exception
        // or as the bad flag; both are covered.
        content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        readFailed = file.bad();
      }
      catch (const std::exception&)
      {
        readFailed = true;
      }
      file.close();
      if (readFailed)
      {
        crgDefaultExceptionMacro(<< "Error while reading file content into buffer. File path:" << path);
      }

      XMLStrReader::Pointer strReader = XMLStrReader::New();
      Element::Pointer root = strReader->read(content);
      root->setAttribute("sdInternal:SourceReader", "file", true);
      root->setAttribute("sdInternal:SourceURI", path, true);

      // Reached only after a successful parse, so a failed read keeps the previous tree.
      _lastTree = root;
      return root;
    }

    void XMLFileReader::read(const std::string& path, StreamingInterface* object)
    {
      if (!object)
      {
        crgDefaultExceptionMacro(<< "Error, cannot read passed object from xml file. Passed interface is NULL.");
      }
      this->read(path);
      const Element::Pointer content = getXMLContent();
      object->streamFromStructuredData(content.GetPointer());
    }

    Element::Pointer XMLFileReader::getXMLContent()
    {
      if (_lastTree.IsNull() || _lastTree->getSubElementsCount() == 0)
      {
        return nullptr;
      }
      return _lastTree->getSubElement(0);
    }

  } // namespace structuredData
} // namespace crg
