#ifndef CRG_SD_XML_STR_WRITER_H
#define CRG_SD_XML_STR_WRITER_H

#include "crgSDElement.h"

#include <string>

namespace crg
{
  namespace structuredData
  {
    /** What encodeForXml does with text that XML 1.0 cannot carry: bytes
     * that are not valid UTF-8, and characters that XML forbids even as
     * references (control characters other than tab, line feed and carriage
     * return, U+FFFE, U+FFFF). */
    enum class XMLInvalidCharacterPolicy
    {
      /** Throw crg::core::ExceptionObject: a document that its reader would
       * refuse is never produced. Used by the writers. */
      Refuse,
      /** Write U+FFFD (the replacement character) instead; never throws.
       * For diagnostic text such as log entries. */
      Replace
    };

    /** Whether encodeForXml can write the text under the Refuse policy. */
    bool canEncodeForXml(const std::string& text);

    /** Escapes text for XML character data and single- or double-quoted
     * attribute values. The five special characters become entity
     * references, every character outside printable ASCII (32 to 127)
     * becomes one numeric reference per Unicode code point (UTF-8 input), so
     * the result is pure ASCII and independent of the declared encoding. */
    std::string encodeForXml(const std::string& text,
                             XMLInvalidCharacterPolicy policy = XMLInvalidCharacterPolicy::Refuse);

    /** Writes an element tree as one compact line of XML. Attributes whose
     * names begin with "sdInternal:" are not written. Tags and attribute
     * names that are not XML names are refused.
     * Thread rule: stateless; the tree must not change while it is written. */
    class XMLStrWriter : public itk::LightObject
    {
    public:
      using Self = XMLStrWriter;
      using Superclass = itk::LightObject;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(XMLStrWriter, itk::LightObject);

      using LevelType = unsigned long;

      /** The element and its subtree, laid out by writeElement at level 0. */
      std::string write(const Element* element) const;

      virtual std::string writeElement(const Element* element, const LevelType& level) const;

      /** The attribute list without a leading blank. */
      virtual std::string writeAttributes(const Element* element, const LevelType& level) const;

      virtual std::string writeSubElements(const Element* element, const LevelType& level) const;

    protected:
      XMLStrWriter();
      ~XMLStrWriter() override;

      /** Throws unless the text is an XML name that the reader accepts. */
      void checkName(const std::string& name, const char* what) const;

      /** "<", the tag and, if there are any, a blank and the attributes. */
      std::string writeStartTagOpening(const Element* element, const LevelType& level) const;

      /** No children and an empty value (attributes do not matter). */
      static bool isEmptyElement(const Element* element);

    private:
      XMLStrWriter(const Self&) = delete;
      void operator=(const Self&) = delete;
    };

    /** Writes an element tree one element per line, indented by two blanks per
     * depth level. */
    class XMLIntendedStrWriter : public XMLStrWriter
    {
    public:
      using Self = XMLIntendedStrWriter;
      using Superclass = XMLStrWriter;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(XMLIntendedStrWriter, XMLStrWriter);

      std::string writeElement(const Element* element, const LevelType& level) const override;

    protected:
      XMLIntendedStrWriter();
      ~XMLIntendedStrWriter() override;

    private:
      XMLIntendedStrWriter(const Self&) = delete;
      void operator=(const Self&) = delete;
    };

  } // namespace structuredData
} // namespace crg

#endif
