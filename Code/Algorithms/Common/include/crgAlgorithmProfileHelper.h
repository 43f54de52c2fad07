#ifndef CRG_ALGORITHM_PROFILE_HELPER_H
#define CRG_ALGORITHM_PROFILE_HELPER_H

#include "crgSDElement.h"

#include <string>
#include <vector>

namespace crg
{
  namespace algorithm
  {
    /** Reading of algorithm profiles (the XML text that describes an algorithm). Bad or missing
     * profile text is never an error: the accessors then answer empty, false or leave their output
     * untouched. Every accessor exists for a parsed profile element (null allowed) and for the
     * profile text. Texts are the element values as read, untrimmed. */
    namespace profile
    {
      using ElementType = ::crg::structuredData::Element;
      using ValueListType = std::vector<std::string>;

      /** The first top-level "Profile" element of the text, or null (malformed text included;
       * the failure is logged at debug level). Never throws. */
      ElementType::Pointer parseProfileString(const std::string& profileText);

      /** First "Characteristics" child of the profile, or null. */
      const ElementType* extractCharacteristicsFromProfile(const ElementType* profile);

      /** Texts of all direct children of element with the tag, in document order. */
      ValueListType getValues(const ElementType* element, const std::string& tag);

      std::string getDescription(const ElementType* profile);
      std::string getDescription(const std::string& profileText);

      ValueListType getContact(const ElementType* profile);
      ValueListType getContact(const std::string& profileText);

      /** True and terms assigned when the profile has a "Terms" element; otherwise false and terms
       * untouched. */
      bool getTerms(const ElementType* profile, std::string& terms);
      bool getTerms(const std::string& profileText, std::string& terms);

      ValueListType getCitation(const ElementType* profile);
      ValueListType getCitation(const std::string& profileText);

      ValueListType getDataType(const ElementType* profile);
      ValueListType getDataType(const std::string& profileText);

      ValueListType getResolutionStyle(const ElementType* profile);
      ValueListType getResolutionStyle(const std::string& profileText);

      ValueListType getComputationStyle(const ElementType* profile);
      ValueListType getComputationStyle(const std::string& profileText);

      /** True and dimension written when "Characteristics" has a "DimMoving" element; otherwise
       * false and dimension untouched. */
      bool getMovingDimensions(const ElementType* profile, unsigned int& dimension);
      bool getMovingDimensions(const std::string& profileText, unsigned int& dimension);

      ValueListType getMovingModality(const ElementType* profile);
      ValueListType getMovingModality(const std::string& profileText);

      /** As getMovingDimensions, for "DimTarget". */
      bool getTargetDimensions(const ElementType* profile, unsigned int& dimension);
      bool getTargetDimensions(const std::string& profileText, unsigned int& dimension);

      ValueListType getTargetModality(const ElementType* profile);
      ValueListType getTargetModality(const std::string& profileText);

      ValueListType getObject(const ElementType* profile);
      ValueListType getObject(const std::string& profileText);

      ValueListType getSubject(const ElementType* profile);
      ValueListType getSubject(const std::string& profileText);

      ValueListType getTransformModel(const ElementType* profile);
      ValueListType getTransformModel(const std::string& profileText);

      ValueListType getTransformDomain(const ElementType* profile);
      ValueListType getTransformDomain(const std::string& profileText);

      ValueListType getMetric(const ElementType* profile);
      ValueListType getMetric(const std::string& profileText);

      ValueListType getOptimization(const ElementType* profile);
      ValueListType getOptimization(const std::string& profileText);

      ValueListType getInteraction(const ElementType* profile);
      ValueListType getInteraction(const std::string& profileText);

      /** "Keyword" children of the first "Keywords" element of the profile. */
      ValueListType getKeywords(const ElementType* profile);
      ValueListType getKeywords(const std::string& profileText);

      /** Whether "Characteristics" has a "Deterministic" element (its text is not read). */
      bool isDeterministic(const ElementType* profile);
      bool isDeterministic(const std::string& profileText);
    } // namespace profile
  }   // namespace algorithm
} // namespace crg

#endif
