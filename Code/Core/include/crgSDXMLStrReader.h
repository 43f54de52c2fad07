#ifndef CRG_SD_XML_STR_READER_H
#define CRG_SD_XML_STR_READER_H

#include "crgSDElement.h"

#include <cstddef>
#include <string>

namespace crg
{
  namespace structuredData
  {
    /** Copy of text with every occurrence of entity replaced by replacement,
     * scanning left to right and never rescanning an inserted replacement. */
    std::string decodeForXmlChar(const std::string& text, const std::string& entity,
                                 const std::string& replacement);

    /** Undoes the five predefined XML entity references (&apos; &quot; &gt;
     * &lt; &amp;) in text that was escaped without an XML parser. The readers
     * do not apply it: the parser already resolves references. */
    std::string decodeForXml(const std::string& text);

    /** Parses XML text into an element tree. The result is a container
     * element tagged "ROOT" whose children are the document's top-level
     * elements; every element carries "sdInternal:SourceFormat" = "xml" and
     * "sdInternal:SourceReader" = "string".
     * Documents whose elements are nested deeper than MaximumNestingDepth
     * are refused with the reader's usual parse failure.
     * Thread rule: no state between calls; one call per thread at a time. */
    class XMLStrReader : public itk::LightObject
    {
    public:
      /** Deepest element nesting accepted (the document element is level 1);
       * far above any registration file or profile. */
      static constexpr std::size_t MaximumNestingDepth = 1000;

      using Self = XMLStrReader;
      using Superclass = itk::LightObject;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(XMLStrReader, itk::LightObject);

      /** The "ROOT" container of the parsed text. */
      Element::Pointer read(const std::string& text);

      /** The document element (first child of the container). */
      Element::Pointer readXMLContent(const std::string& text);

    protected:
      XMLStrReader();
      ~XMLStrReader() override;

    private:
      XMLStrReader(const Self&) = delete;
      void operator=(const Self&) = delete;
    };

  } // namespace structuredData
} // namespace crg

#endif
