/*
 * Turns XML text into an Element tree by means of expat. XMLStrReader creates a fresh
 * XMLStrReaderImpl for each call, whose LoadFromString registers static callbacks that forward to
 * the instance. The callbacks keep the open elements on a stack above a "ROOT" container and
 * gather character data until the next tag shows which element it belongs to. Exceptions from the
 * callbacks are held back until expat has returned. The two decode functions are separate helpers
 * that the parsing path does not use.
 */
#include "crgSDXMLStrReader.h"

#include "crgExceptionObject.h"
#include "crgSDXMLStrReaderImpl.h"

#include <exception>
#include <limits>

namespace crg
{
  namespace structuredData
  {
    // Replaces each occurrence from left to right, continuing behind the inserted text so that a
    // replacement is not searched again.
    std::string decodeForXmlChar(const std::string& text, const std::string& entity,
                                 const std::string& replacement)
    {
      // An empty search text matches at every position, so the loop below would never end.
      if (entity.empty())
      {
        return text;
      }

      std::string result = text;
      std::string::size_type pos = result.find(entity);
      while (pos != std::string::npos)
      {
        result.replace(pos, entity.size(), replacement);
        pos = result.find(entity, pos + replacement.size());
      }
      return result;
    }

    // The ampersand must be decoded last. "&amp;lt;" then becomes "&lt;", as intended; decoding it
    // first would produce a new "&lt;" that a later step turns into "<".
    std::string decodeForXml(const std::string& text)
    {
      std::string result = decodeForXmlChar(text, "&apos;", "'");
      result = decodeForXmlChar(result, "&quot;", "\"");
      result = decodeForXmlChar(result, "&gt;", ">");
      result = decodeForXmlChar(result, "&lt;", "<");
      result = decodeForXmlChar(result, "&amp;", "&");
      return result;
    }

    // ---------------------------------------------------------------------
    // XMLStrReaderImpl

    XMLStrReaderImpl::XMLStrReaderImpl() = default;

    // Also frees the parser when LoadFromString was left by an exception, since its error paths do
    // not call Reset themselves.
    XMLStrReaderImpl::~XMLStrReaderImpl()
    {
      Reset();
    }

    const char* XMLStrReaderImpl::GetNameOfClass() const
    {
      return "XMLStrReaderImpl";
    }

    // May be called repeatedly: the parser pointer is cleared after being freed, so it is not
    // freed twice.
    void XMLStrReaderImpl::Reset()
    {
      _elementStack.clear();
      _root = nullptr;
      _text = nullptr;
      _currentText.clear();
      if (_parser)
      {
        XML_ParserFree(_parser);
        _parser = nullptr;
      }
    }

    Element::Pointer XMLStrReaderImpl::LoadFromString(const std::string& text)
    {
      Reset();

      // Without an encoding argument, expat follows the encoding named in the document itself.
      _parser = XML_ParserCreate(nullptr);
      if (!_parser)
      {
        crgDefaultExceptionMacro(<< "Expat error while parsing raw string. Error: cannot create parser");
      }
      // The static callbacks cast this pointer back to reach the instance, so it must be set
      // before parsing starts.
      XML_SetUserData(_parser, this);
      XML_SetElementHandler(_parser, &XMLStrReaderImpl::CB_Static_StartElement,
                            &XMLStrReaderImpl::CB_Static_EndElement);
      XML_SetCharacterDataHandler(_parser, &XMLStrReaderImpl::CB_Static_CharacterDataHandler);
      _text = &text;

      // The container lies at the bottom of the stack, so the document element finds a parent like
      // any other element.
      _root = Element::createElement("ROOT", "");
      _elementStack.push_back(_root);

      // XML_Parse takes its length as an int; a larger size would be changed by the cast below.
      if (text.size() > static_cast<std::string::size_type>(std::numeric_limits<int>::max()))
      {
        crgDefaultExceptionMacro(<< "Expat error while parsing raw string. Error: text is too large ("
                                 << text.size() << " bytes)");
      }

      _callbackFailure = nullptr;
      // XML_TRUE marks this as the last piece of input, so empty text or an element left open is
      // reported as an error.
      const XML_Status status = XML_Parse(_parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
      // This must be checked before the status: a stopped parser also reports an error, which
      // would hide the real cause behind a general abort message.
      if (_callbackFailure)
      {
        std::exception_ptr failure = _callbackFailure;
        _callbackFailure = nullptr;
        std::rethrow_exception(failure);
      }

      if (status != XML_STATUS_OK)
      {
        const XML_Error code = XML_GetErrorCode(_parser);
        const char* errorString = XML_ErrorString(code);
        crgDefaultExceptionMacro(<< "Expat error while parsing raw string. Error: "
                                 << (errorString ? errorString : "unknown") << "; Error position: "
                                 << XML_GetCurrentLineNumber(_parser) << ":"
                                 << XML_GetCurrentColumnNumber(_parser));
      }

      // Takes its own reference to the container, because Reset clears _root.
      Element::Pointer result = _root;
      Reset();
      return result;
    }

    template <typename TBody>
    void XMLStrReaderImpl::guardedCallback(TBody&& body)
    {
      // Expat may still deliver some events after XML_StopParser; skipping them keeps the first
      // failure and leaves the stack alone.
      if (_callbackFailure)
      {
        return;
      }
      try
      {
        body();
      }
      catch (...)
      {
        _callbackFailure = std::current_exception();
        // XML_FALSE aborts for good instead of suspending, and XML_Parse then returns an error
        // status.
        XML_StopParser(_parser, XML_FALSE);
      }
    }

    void XMLCALL XMLStrReaderImpl::CB_Static_StartElement(void* userData, const XML_Char* name,
                                                           const XML_Char** attributes)
    {
      auto* impl = static_cast<XMLStrReaderImpl*>(userData);
      impl->guardedCallback([&]() { impl->CB_StartElement(name, attributes); });
    }

    void XMLCALL XMLStrReaderImpl::CB_Static_EndElement(void* userData, const XML_Char* name)
    {
      auto* impl = static_cast<XMLStrReaderImpl*>(userData);
      impl->guardedCallback([&]() { impl->CB_EndElement(name); });
    }

    void XMLCALL XMLStrReaderImpl::CB_Static_CharacterDataHandler(void* userData, const XML_Char* text,
                                                                   int length)
    {
      auto* impl = static_cast<XMLStrReaderImpl*>(userData);
      impl->guardedCallback([&]() { impl->CB_CharacterDataHandler(text, length); });
    }

    // The depth test counts the container too. With a limit of 3, the third level starts at stack
    // size 3 and passes, while a fourth would start at size 4 and is refused.
    void XMLStrReaderImpl::CB_StartElement(const XML_Char* name, const XML_Char** attributes)
    {
      // The stack holds the container below the open elements.
      if (_elementStack.size() > XMLStrReader::MaximumNestingDepth)
      {
        crgDefaultExceptionMacro(<< "Expat error while parsing raw string. Error: elements nested deeper than "
                                 << XMLStrReader::MaximumNestingDepth << " levels; Error position: "
                                 << XML_GetCurrentLineNumber(_parser) << ":"
                                 << XML_GetCurrentColumnNumber(_parser));
      }
      Element::Pointer element = Element::createElement(name, "");
      Element* parent = _elementStack.back().GetPointer();
      parent->addSubElement(element);
      // Text gathered so far stood before this start tag and belongs to the parent, so it must be
      // moved before the child is pushed. In "<a>x<b/>y</a>", "x" goes to a here and "y" at its
      // end tag, giving a the value "xy".
      TransferCurrentText(parent);
      _elementStack.push_back(element);
      AttributesLoadProcessing(element, ConvertExpatAttrToMap(attributes));
    }

    void XMLStrReaderImpl::CB_EndElement(const XML_Char* name)
    {
      const Element* top = _elementStack.back().GetPointer();
      if (top->getTag() != name)
      {
        crgDefaultExceptionMacro(<< "Error. XML structure seems not to be correct. XML tags seem to be mingeld "
                                    "end tag does not fit the last start tag. Start tag: "
                                 << top->getTag() << "; end tag: " << name);
      }
      // Keeps the container from being popped, since the callbacks rely on the stack having a last
      // entry.
      if (_elementStack.size() <= 1)
      {
        crgDefaultExceptionMacro(<< "Error. XML structure seems not to be correct. End tag found, but no top "
                                    "level element was started. End tag: "
                                 << name);
      }
      // Must run before the pop, while the element that owns the remaining text is still on top.
      TransferCurrentText(_elementStack.back());
      _elementStack.pop_back();
    }

    // Expat may split one run of text over several calls and does not null-terminate it, hence the
    // appending and the explicit length.
    void XMLStrReaderImpl::CB_CharacterDataHandler(const XML_Char* text, int length)
    {
      _currentText.append(text, static_cast<std::string::size_type>(length));
    }

    void XMLStrReaderImpl::TransferCurrentText(Element* element)
    {
      if (_currentText.empty())
      {
        return;
      }
      // The parser has already resolved every entity and character
      // reference; the collected text is final and is not decoded again.
      element->setValue(element->getValue() + _currentText);
      // Without this, the same text would be added again to the next element handled.
      _currentText.clear();
    }

    XMLStrReaderImpl::AttributeMapType XMLStrReaderImpl::ConvertExpatAttrToMap(const XML_Char** attributes)
    {
      AttributeMapType result;
      if (!attributes)
      {
        return result;
      }
      // Expat passes names and values in turn, closed by a null pointer: {"x", "1", "y", "2",
      // null} gives two entries. The map orders them by name, not by their place in the document.
      for (const XML_Char** pos = attributes; pos[0] && pos[1]; pos += 2)
      {
        result.emplace(pos[0], pos[1]);
      }
      return result;
    }

    void XMLStrReaderImpl::AttributesLoadProcessing(Element* element, const AttributeMapType& attributes)
    {
      for (const auto& attribute : attributes)
      {
        element->setAttribute(attribute.first, attribute.second, false);
      }
    }

    // ---------------------------------------------------------------------
    // XMLStrReader

    XMLStrReader::XMLStrReader() = default;

    XMLStrReader::~XMLStrReader() = default;

    // Returns the "ROOT" container, not the document element, and puts the source marks on that
    // container.
    Element::Pointer XMLStrReader::read(const std::string& text)
    {
      XMLStrReaderImpl impl;
      Element::Pointer root = impl.LoadFromString(text);
      root->setAttribute("sdInternal:SourceReader", "string", true);
      root->setAttribute("sdInternal:SourceFormat", "xml", true);
      return root;
    }

    // Differs from read in returning the first element inside the container, with the source marks
    // set on that element.
    Element::Pointer XMLStrReader::readXMLContent(const std::string& text)
    {
      XMLStrReaderImpl impl;
      Element::Pointer root = impl.LoadFromString(text);
      if (root->getSubElementsCount() == 0)
      {
        crgDefaultExceptionMacro(<< "Error. String does not contain any xml elements. String: " << text);
      }
      Element::Pointer content = root->getSubElement(0);
      content->setAttribute("sdInternal:SourceReader", "string", true);
      content->setAttribute("sdInternal:SourceFormat", "xml", true);
      return content;
    }

  } // namespace structuredData
} // namespace crg
