#ifndef CRG_SD_XML_STR_READER_IMPL_H
#define CRG_SD_XML_STR_READER_IMPL_H

#include "crgSDElement.h"

#include <expat.h>

#include <deque>
#include <exception>
#include <map>
#include <string>

namespace crg
{
  namespace structuredData
  {
    /** Builds an element tree from expat's events during one parse.
     * Idle (no parser, empty stack) outside LoadFromString. Not shared
     * between threads. */
    class XMLStrReaderImpl
    {
    public:
      using AttributeMapType = std::map<std::string, std::string>;

      XMLStrReaderImpl();
      virtual ~XMLStrReaderImpl();

      virtual const char* GetNameOfClass() const;

      /** Parses the whole text and returns the "ROOT" container. */
      Element::Pointer LoadFromString(const std::string& text);

      /** Empties the stack, drops container and text, frees the parser. */
      void Reset();

      static void XMLCALL CB_Static_StartElement(void* userData, const XML_Char* name, const XML_Char** attributes);
      static void XMLCALL CB_Static_EndElement(void* userData, const XML_Char* name);
      static void XMLCALL CB_Static_CharacterDataHandler(void* userData, const XML_Char* text, int length);

    protected:
      void CB_StartElement(const XML_Char* name, const XML_Char** attributes);
      void CB_EndElement(const XML_Char* name);
      void CB_CharacterDataHandler(const XML_Char* text, int length);

      /** Appends the collected text to the element's value and empties it. */
      void TransferCurrentText(Element* element);

      static AttributeMapType ConvertExpatAttrToMap(const XML_Char** attributes);
      static void AttributesLoadProcessing(Element* element, const AttributeMapType& attributes);

    private:
      /** Runs a callback body. A failure must not unwind through the parser's
       * C frames: it is kept, the parser is stopped, and LoadFromString
       * rethrows it unchanged once XML_Parse has returned. Callbacks after a
       * failure do nothing. */
      template <typename TBody>
      void guardedCallback(TBody&& body);

      std::exception_ptr _callbackFailure;
      const std::string* _text = nullptr;
      Element::Pointer _root;
      std::deque<Element::Pointer> _elementStack;
      std::string _currentText;
      XML_Parser _parser = nullptr;

      XMLStrReaderImpl(const XMLStrReaderImpl&) = delete;
      XMLStrReaderImpl& operator=(const XMLStrReaderImpl&) = delete;
    };

  } // namespace structuredData
} // namespace crg

#endif
