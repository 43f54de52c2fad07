#ifndef CRG_SD_XML_FILE_READER_H
#define CRG_SD_XML_FILE_READER_H

#include "crgSDElement.h"

#include <string>

namespace crg
{
  namespace structuredData
  {
    class StreamingInterface;

    /** Reads an XML file into an element tree through XMLStrReader and marks
     * every element with "sdInternal:SourceReader" = "file" and
     * "sdInternal:SourceURI" = the path as passed. Keeps the tree of its last
     * successful read.
     * Thread rule: the last tree is not guarded; one thread per reader. */
    class XMLFileReader : public itk::LightObject
    {
    public:
      using Self = XMLFileReader;
      using Superclass = itk::LightObject;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(XMLFileReader, itk::LightObject);

      /** The "ROOT" container of the file's document; also kept as last tree. */
      Element::Pointer read(const std::string& path);

      /** Restores the object from the document element of the file. */
      void read(const std::string& path, StreamingInterface* object);

      /** The document element of the last tree, or null. */
      Element::Pointer getXMLContent();

    protected:
      XMLFileReader();
      ~XMLFileReader() override;

    private:
      Element::Pointer _lastTree;

      XMLFileReader(const Self&) = delete;
      void operator=(const Self&) = delete;
    };

  } // namespace structuredData
} // namespace crg

#endif
