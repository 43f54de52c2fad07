#ifndef CRG_MULTI_MODAL_ALGORITHM_PROFILE_H
#define CRG_MULTI_MODAL_ALGORITHM_PROFILE_H

#include "crgDeployedAlgorithmMacros.h"

#include <initializer_list>
#include <string>

namespace crg
{
  namespace algorithm
  {
    /** The profile text of a multi-modal image algorithm library: XML items joined by ";" (none
     * after the last), containers as separate opening and closing items, one item per leaf element,
     * one element per listed value. The characteristics every multi-modal library shares (3D images,
     * three resolution levels, global transform, Mattes mutual information, regular-step gradient
     * descent) are filled in. */
    inline std::string composeMultiModalAlgorithmProfile(const std::string& description,
                                                         std::initializer_list<const char*> movingModalities,
                                                         std::initializer_list<const char*> targetModalities,
                                                         std::initializer_list<const char*> objects,
                                                         const std::string& transformModel,
                                                         std::initializer_list<const char*> keywords)
    {
      std::string profile;
      auto item = [&profile](const std::string& text) {
        if (!profile.empty())
        {
          profile += ";";
        }
        profile += text;
      };
      auto elements = [&item](const std::string& tag, std::initializer_list<const char*> values) {
        for (const char* value : values)
        {
          item("<" + tag + ">" + value + "</" + tag + ">");
        }
      };
      item("<Profile>");
      item("<Description>" + description + "</Description>");
      item(CRG_ALGORITHM_PROFILE_CONTACT);
      item("<Characteristics>");
      item("<DataType>Image</DataType>");
      item("<ResolutionStyle>3 (multi res)</ResolutionStyle>");
      item("<DimMoving>3</DimMoving>");
      elements("ModalityMoving", movingModalities);
      item("<DimTarget>3</DimTarget>");
      elements("ModalityTarget", targetModalities);
      item("<Subject>any</Subject>");
      elements("Object", objects);
      item("<TransformModel>" + transformModel + "</TransformModel>");
      item("<TransformDomain>global</TransformDomain>");
      item("<Metric>Mattes mutual information</Metric>");
      item("<Optimization>Regular Step Gradient Descent</Optimization>");
      item("</Characteristics>");
      item("<Keywords>");
      elements("Keyword", keywords);
      item("</Keywords>");
      item("</Profile>");
      return profile;
    }
  } // namespace algorithm
} // namespace crg

#endif
