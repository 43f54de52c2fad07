#ifndef CRG_SD_XML_FILE_WRITER_H
#define CRG_SD_XML_FILE_WRITER_H

#include "crgSDElement.h"

#include <string>

namespace crg
{
  namespace structuredData
  {
    class StreamingInterface;

    /** Writes an element tree as an XML file: the XML declaration, an
     * optional stylesheet line, then the indented text. The file is replaced
     * as a whole: the text goes to a temporary file beside the target, which
     * is renamed over the target only after it was written and closed
     * without error, so a failed save leaves the previous file intact.
     * Thread rule: keeps only its settings; one writer per thread while they
     * change. */
    class XMLFileWriter : public itk::LightObject
    {
    public:
      using Self = XMLFileWriter;
      using Superclass = itk::LightObject;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(XMLFileWriter, itk::LightObject);

      using StringType = std::string;

      void setXSLTFile(const StringType& path);
      StringType getXSLTFile() const;

      /** Writes the element and its subtree to the file at path. */
      void write(const StringType& path, const Element* element) const;

      /** Writes the structured-data form of the object to the file at path. */
      void write(const StringType& path, const StreamingInterface* object) const;

    protected:
      XMLFileWriter();
      ~XMLFileWriter() override;

    private:
      StringType _xsltFile;
      StringType _encoding;

      XMLFileWriter(const Self&) = delete;
      void operator=(const Self&) = delete;
    };

  } // namespace structuredData
} // namespace crg

#endif
