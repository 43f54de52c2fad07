/*
 * Reads algorithm profiles, which are XML texts, and answers questions about single entries.
 * parseProfileString turns the text into an element tree and hands out the Profile element. The
 * element forms of the getters then look either directly below Profile or below its
 * Characteristics child, using findChild for one entry and getValues for repeated ones. The text
 * forms at the end parse first and pass the result on, so each call parses the whole text again. A
 * missing element travels through the lookups as a null pointer and ends as an empty result or
 * false.
 */
#include "crgAlgorithmProfileHelper.h"

#include "crgConvert.h"
#include "crgLogbook.h"
#include "crgSDXMLStrReader.h"

namespace crg
{
  namespace algorithm
  {
    namespace profile
    {
      namespace
      {
        // Returns the first direct child with the tag, or null. Accepting a null element lets
        // lookups be nested without checks in between: with no Characteristics child,
        // findChild(extractCharacteristicsFromProfile(profile), tag) is simply null. The returned
        // pointer does not own the child, so the parent has to outlive its use.
        const ElementType* findChild(const ElementType* element, const std::string& tag)
        {
          if (!element)
          {
            return nullptr;
          }
          const auto pos =
            ::crg::structuredData::findNextSubElement(element->getSubElementBegin(), element->getSubElementEnd(), tag,
                                                      std::string(), std::string());
          // The end position must be ruled out before the iterator is dereferenced.
          return pos == element->getSubElementEnd() ? nullptr : pos->GetPointer();
        }

        ValueListType getCharacteristicsValues(const ElementType* profile, const std::string& tag)
        {
          return getValues(extractCharacteristicsFromProfile(profile), tag);
        }

        // Returns false and leaves dimension untouched when the entry is missing, so a caller's
        // preset value survives. Text that is present goes straight to toUInt; an exception from
        // that conversion is not caught here, unlike one raised while parsing the profile.
        bool getCharacteristicsDimension(const ElementType* profile, const std::string& tag,
                                         unsigned int& dimension)
        {
          const ElementType* element = findChild(extractCharacteristicsFromProfile(profile), tag);
          if (!element)
          {
            return false;
          }
          dimension = ::crg::core::convert::toUInt(element->getValue());
          return true;
        }
      } // namespace

      // Looks for Profile among the direct children of the element the reader returns, not at that
      // element itself and not deeper down. Failures of any kind come back as null, because the
      // catch-all also covers exceptions that are not derived from std::exception.
      ElementType::Pointer parseProfileString(const std::string& profileText)
      {
        try
        {
          ::crg::structuredData::XMLStrReader::Pointer reader = ::crg::structuredData::XMLStrReader::New();
          ElementType::Pointer root = reader->read(profileText);
          if (root)
          {
            const auto pos = ::crg::structuredData::findNextSubElement(
              root->getSubElementBegin(), root->getSubElementEnd(), "Profile", std::string(), std::string());
            if (pos != root->getSubElementEnd())
            {
              // Returning a smart pointer copy keeps the Profile element alive after root, and
              // with it the rest of the tree, is released at the end of the try block.
              return *pos;
            }
          }
        }
        catch (...)
        {
          try
          {
            crgLogbookDebugMacro(<< "Exception while parsing algorithm profile: Profile string: " << profileText);
          }
          catch (...)
          {
            // Bad profile text must never surface as an exception, not even through the log.
          }
        }
        // Reached for a parse error, a null root and a missing Profile child alike, so callers
        // cannot tell these cases apart.
        return nullptr;
      }

      const ElementType* extractCharacteristicsFromProfile(const ElementType* profile)
      {
        return findChild(profile, "Characteristics");
      }

      // Collects the text of direct children whose tag matches exactly, in the order they are
      // stored and with duplicates kept. Two Contact children "A" and "B" give a list of A, then
      // B; a null element or no match gives an empty list.
      ValueListType getValues(const ElementType* element, const std::string& tag)
      {
        ValueListType result;
        if (!element)
        {
          return result;
        }
        for (auto pos = element->getSubElementBegin(); pos != element->getSubElementEnd(); ++pos)
        {
          if (*pos && (*pos)->getTag() == tag)
          {
            result.push_back((*pos)->getValue());
          }
        }
        return result;
      }

      // A missing Description and one without text both give an empty string; getTerms shows how
      // the two are told apart.
      std::string getDescription(const ElementType* profile)
      {
        const ElementType* element = findChild(profile, "Description");
        return element ? element->getValue() : std::string();
      }

      ValueListType getContact(const ElementType* profile)
      {
        return getValues(profile, "Contact");
      }

      // The return value reports whether the entry exists, so Terms that are present but empty
      // still give true. When it is missing, terms keeps its former content.
      bool getTerms(const ElementType* profile, std::string& terms)
      {
        const ElementType* element = findChild(profile, "Terms");
        if (!element)
        {
          return false;
        }
        terms = element->getValue();
        return true;
      }

      ValueListType getCitation(const ElementType* profile)
      {
        return getValues(profile, "Citation");
      }

      // From here to getInteraction, the entries are read below Characteristics, not directly
      // below Profile.
      ValueListType getDataType(const ElementType* profile)
      {
        return getCharacteristicsValues(profile, "DataType");
      }

      ValueListType getResolutionStyle(const ElementType* profile)
      {
        return getCharacteristicsValues(profile, "ResolutionStyle");
      }

      ValueListType getComputationStyle(const ElementType* profile)
      {
        return getCharacteristicsValues(profile, "ComputationStyle");
      }

      bool getMovingDimensions(const ElementType* profile, unsigned int& dimension)
      {
        return getCharacteristicsDimension(profile, "DimMoving", dimension);
      }

      ValueListType getMovingModality(const ElementType* profile)
      {
        return getCharacteristicsValues(profile, "ModalityMoving");
      }

      bool getTargetDimensions(const ElementType* profile, unsigned int& dimension)
      {
        return getCharacteristicsDimension(profile, "DimTarget", dimension);
      }

      ValueListType getTargetModality(const ElementType* profile)
      {
        return getCharacteristicsValues(profile, "ModalityTarget");
      }

      ValueListType getObject(const ElementType* profile)
      {
        return getCharacteristicsValues(profile, "Object");
      }

      ValueListType getSubject(const ElementType* profile)
      {
        return getCharacteristicsValues(profile, "Subject");
      }

      ValueListType getTransformModel(const ElementType* profile)
      {
        return getCharacteristicsValues(profile, "TransformModel");
      }

      ValueListType getTransformDomain(const ElementType* profile)
      {
        return getCharacteristicsValues(profile, "TransformDomain");
      }

      ValueListType getMetric(const ElementType* profile)
      {
        return getCharacteristicsValues(profile, "Metric");
      }

      ValueListType getOptimization(const ElementType* profile)
      {
        return getCharacteristicsValues(profile, "Optimization");
      }

      ValueListType getInteraction(const ElementType* profile)
      {
        return getCharacteristicsValues(profile, "Interaction");
      }

      // Two steps down: the single Keywords child of Profile is found first, then its Keyword
      // children are collected. If Keywords occurs twice, just the first one is read.
      ValueListType getKeywords(const ElementType* profile)
      {
        return getValues(findChild(profile, "Keywords"), "Keyword");
      }

      // The presence of the element alone decides; its text is not read, so an element containing
      // "false" counts as deterministic too.
      bool isDeterministic(const ElementType* profile)
      {
        return findChild(extractCharacteristicsFromProfile(profile), "Deterministic") != nullptr;
      }

      // Text forms: parse, then answer as the element form (an unparsable text acts as null).
#define CRG_PROFILE_TEXT_FORM(ResultType, Name)                                                          \
  ResultType Name(const std::string& profileText)                                                         \
  {                                                                                                       \
    const ElementType::Pointer profile = parseProfileString(profileText);                                 \
    return Name(profile.GetPointer());                                                                    \
  }
// Variant for getters with an output parameter. If the text cannot be parsed, the element form
// receives null and returns false before it writes, so out stays unchanged.
#define CRG_PROFILE_TEXT_FORM_OUT(OutType, Name)                                                         \
  bool Name(const std::string& profileText, OutType& out)                                                 \
  {                                                                                                       \
    const ElementType::Pointer profile = parseProfileString(profileText);                                 \
    return Name(profile.GetPointer(), out);                                                               \
  }

      // In each expansion the local smart pointer holds the Profile element until the element form
      // has returned. The results are values, not pointers into the tree, so nothing refers to the
      // tree once it is gone. The same name resolves to the element form because the argument is
      // an element pointer, not a string.
      CRG_PROFILE_TEXT_FORM(std::string, getDescription)
      CRG_PROFILE_TEXT_FORM(ValueListType, getContact)
      CRG_PROFILE_TEXT_FORM_OUT(std::string, getTerms)
      CRG_PROFILE_TEXT_FORM(ValueListType, getCitation)
      CRG_PROFILE_TEXT_FORM(ValueListType, getDataType)
      CRG_PROFILE_TEXT_FORM(ValueListType, getResolutionStyle)
      CRG_PROFILE_TEXT_FORM(ValueListType, getComputationStyle)
      CRG_PROFILE_TEXT_FORM_OUT(unsigned int, getMovingDimensions)
      CRG_PROFILE_TEXT_FORM(ValueListType, getMovingModality)
      CRG_PROFILE_TEXT_FORM_OUT(unsigned int, getTargetDimensions)
      CRG_PROFILE_TEXT_FORM(ValueListType, getTargetModality)
      CRG_PROFILE_TEXT_FORM(ValueListType, getObject)
      CRG_PROFILE_TEXT_FORM(ValueListType, getSubject)
      CRG_PROFILE_TEXT_FORM(ValueListType, getTransformModel)
      CRG_PROFILE_TEXT_FORM(ValueListType, getTransformDomain)
      CRG_PROFILE_TEXT_FORM(ValueListType, getMetric)
      CRG_PROFILE_TEXT_FORM(ValueListType, getOptimization)
      CRG_PROFILE_TEXT_FORM(ValueListType, getInteraction)
      CRG_PROFILE_TEXT_FORM(ValueListType, getKeywords)
      CRG_PROFILE_TEXT_FORM(bool, isDeterministic)

#undef CRG_PROFILE_TEXT_FORM
#undef CRG_PROFILE_TEXT_FORM_OUT
    } // namespace profile
  }   // namespace algorithm
} // namespace crg
