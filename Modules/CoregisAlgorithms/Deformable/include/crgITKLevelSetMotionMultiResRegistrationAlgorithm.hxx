/*
 * Stores four numeric settings for each of four resolution levels and hands them to the internal
 * registration filter. Each value is reachable as a meta property named by setting and level, such
 * as "Alpha.2"; parseLevelPropertyName() turns that name into a setting index and a zero-based
 * level, and table() picks the array for the setting. New() fills the arrays with defaults through
 * configureAlgorithm(), doSetProperty() overwrites single entries, and adaptToLevel() pushes the
 * entries of the current level into the filter. Names, defaults, table() and the switch in
 * doSetProperty() share one setting order and must change together.
 */
#ifndef CRG_ITK_LEVEL_SET_MOTION_MULTI_RES_REGISTRATION_ALGORITHM_HXX
#define CRG_ITK_LEVEL_SET_MOTION_MULTI_RES_REGISTRATION_ALGORITHM_HXX

#include "crgITKLevelSetMotionMultiResRegistrationAlgorithm.h"
#include "crgMetaPropertyValueAccess.h"

#include <string>

namespace crg
{
  namespace algorithm
  {
    namespace boxed
    {
      namespace levelSetMotion
      {
        /** The algorithm's level count; the per-level property names exist for exactly these levels. */
        constexpr unsigned int LevelCount = 4;
        /** Settings per level, in the order of the property infos. */
        constexpr unsigned int SettingCount = 4;
        inline const char* const* settingNames()
        {
          static const char* const names[SettingCount] = {"IntensityDifferenceThreshold", "Alpha",
                                                          "GradientMagnitudeThreshold",
                                                          "GradientSmoothingStandardDeviations"};
          return names;
        }
        // Rows are settings, columns are levels: Defaults[1][2] is 0.01 and becomes the initial
        // value of "Alpha.3".
        constexpr double Defaults[SettingCount][LevelCount] = {{0.01, 0.01, 0.001, 0.001},
                                                               {1.0, 0.1, 0.01, 0.001},
                                                               {1e-6, 1e-7, 1e-8, 1e-9},
                                                               {1.0, 1.0, 1.0, 1.0}};
      } // namespace levelSetMotion

#define crgITKLevelSetMotionMultiResTemplateHead                                                                \
  template <class TImageType, class TIdentificationPolicy, class TDisplacementField,                          \
            class TPyramideInitializationPolicy>
#define crgITKLevelSetMotionMultiResClass                                                                       \
  ITKLevelSetMotionMultiResRegistrationAlgorithm<TImageType, TIdentificationPolicy, TDisplacementField,         \
                                                 TPyramideInitializationPolicy>

      crgITKLevelSetMotionMultiResTemplateHead typename crgITKLevelSetMotionMultiResClass::Pointer
      crgITKLevelSetMotionMultiResClass::New()
      {
        // A new ITK object starts with a reference count of one and the smart pointer adds
        // another; UnRegister() drops the first, leaving spAlgorithm as the only owner. Without it
        // the object would never be freed.
        Pointer spAlgorithm = new Self();
        spAlgorithm->UnRegister();
        spAlgorithm->configureAlgorithm();
        spAlgorithm->doneFirstConfiguration();
        return spAlgorithm;
      }

      crgITKLevelSetMotionMultiResTemplateHead crgITKLevelSetMotionMultiResClass::
        ITKLevelSetMotionMultiResRegistrationAlgorithm() = default;

      crgITKLevelSetMotionMultiResTemplateHead crgITKLevelSetMotionMultiResClass::
        ~ITKLevelSetMotionMultiResRegistrationAlgorithm() = default;

      // Index 3 is served by the default branch, as is any larger index, so callers must stay
      // below SettingCount. The result is a live reference: writing through it changes the
      // algorithm's own array.
      crgITKLevelSetMotionMultiResTemplateHead ::itk::Array<double>&
      crgITKLevelSetMotionMultiResClass::table(unsigned int setting)
      {
        switch (setting)
        {
          case 0:
            return _intensityDifferenceThresholds;
          case 1:
            return _alphas;
          case 2:
            return _gradientMagnitudeThresholds;
          default:
            return _gradientSmoothingStandardDeviations;
        }
      }

      // Reuses the switch of the non-const overload. The cast works because that overload only
      // selects a member and changes nothing, and the result becomes const again on return.
      crgITKLevelSetMotionMultiResTemplateHead const ::itk::Array<double>&
      crgITKLevelSetMotionMultiResClass::table(unsigned int setting) const
      {
        return const_cast<Self*>(this)->table(setting);
      }

      crgITKLevelSetMotionMultiResTemplateHead void crgITKLevelSetMotionMultiResClass::configureAlgorithm()
      {
        using namespace levelSetMotion;
        Superclass::configureAlgorithm();
        // The level count set here matches the array length used below, so each level index from 0
        // to 3 finds an entry.
        this->setResolutionLevels(LevelCount);
        for (unsigned int setting = 0; setting < SettingCount; ++setting)
        {
          ::itk::Array<double>& values = this->table(setting);
          if (values.GetSize() != LevelCount)
          {
            values.SetSize(LevelCount);
          }
          for (unsigned int level = 0; level < LevelCount; ++level)
          {
            values[level] = Defaults[setting][level];
          }
        }
      }

      // Appends sixteen infos behind those of the superclass, level by level:
      // "IntensityDifferenceThreshold.1", "Alpha.1" and so on up to
      // "GradientSmoothingStandardDeviations.4". Names count levels from 1, arrays from 0.
      crgITKLevelSetMotionMultiResTemplateHead void
      crgITKLevelSetMotionMultiResClass::compileInfos(MetaPropertyVectorType& infos) const
      {
        using namespace levelSetMotion;
        Superclass::compileInfos(infos);
        for (unsigned int level = 1; level <= LevelCount; ++level)
        {
          const std::string suffix = "." + std::to_string(level);
          for (unsigned int setting = 0; setting < SettingCount; ++setting)
          {
            infos.push_back(
              MetaPropertyInfo::New(settingNames()[setting] + suffix, typeid(double), true, true).GetPointer());
          }
        }
      }

      // Compares the name with each of the sixteen full names instead of splitting it at the dot,
      // so "Alpha.3" yields level 2 and setting 1, while "Alpha", "Alpha.0" and "Alpha.03" give
      // false. On false, level and setting keep the caller's values.
      crgITKLevelSetMotionMultiResTemplateHead bool
      crgITKLevelSetMotionMultiResClass::parseLevelPropertyName(const MetaPropertyNameType& name, unsigned int& level,
                                                               unsigned int& setting)
      {
        using namespace levelSetMotion;
        for (unsigned int levelNumber = 1; levelNumber <= LevelCount; ++levelNumber)
        {
          const std::string suffix = "." + std::to_string(levelNumber);
          for (unsigned int settingIndex = 0; settingIndex < SettingCount; ++settingIndex)
          {
            if (name == settingNames()[settingIndex] + suffix)
            {
              level = levelNumber - 1;
              setting = settingIndex;
              return true;
            }
          }
        }
        return false;
      }

      crgITKLevelSetMotionMultiResTemplateHead typename crgITKLevelSetMotionMultiResClass::MetaPropertyPointer
      crgITKLevelSetMotionMultiResClass::doGetProperty(const MetaPropertyNameType& name) const
      {
        unsigned int level = 0;
        unsigned int setting = 0;
        if (!parseLevelPropertyName(name, level, setting))
        {
          return Superclass::doGetProperty(name);
        }
        const ::itk::Array<double>& values = this->table(setting);
        if (level >= values.GetSize())
        {
          return nullptr;
        }
        return makeMetaProperty(values[level]);
      }

      crgITKLevelSetMotionMultiResTemplateHead void
      crgITKLevelSetMotionMultiResClass::doSetProperty(const MetaPropertyNameType& name,
                                                       const ::crg::core::MetaPropertyBase* pProperty)
      {
        unsigned int level = 0;
        unsigned int setting = 0;
        if (!parseLevelPropertyName(name, level, setting))
        {
          Superclass::doSetProperty(name, pProperty);
          return;
        }
        double value = 0.0;
        readMetaPropertyValue(pProperty, value);
        // A new value for the first level goes straight to the filter as well as into the array;
        // values for level indices 1 to 3 are only stored here and reach the filter when
        // adaptToLevel() runs for that level.
        if (level == 0)
        {
          this->withInternalRegistrationFilter([value, setting](InternalRegistrationFilterType* pFilter) {
            if (pFilter == nullptr)
            {
              return;
            }
            switch (setting)
            {
              case 0:
                pFilter->SetIntensityDifferenceThreshold(value);
                break;
              case 1:
                pFilter->SetAlpha(value);
                break;
              case 2:
                pFilter->SetGradientMagnitudeThreshold(value);
                break;
              default:
                pFilter->SetGradientSmoothingStandardDeviations(value);
                break;
            }
          });
        }
        ::itk::Array<double>& values = this->table(setting);
        // Same bound as in doGetProperty(): a level with no entry is skipped, and the array is not
        // enlarged.
        if (level < values.GetSize())
        {
          values[level] = value;
        }
      }

      crgITKLevelSetMotionMultiResTemplateHead void crgITKLevelSetMotionMultiResClass::adaptToLevel()
      {
        using namespace levelSetMotion;
        const unsigned int level = this->getCurrentLevel();
        for (unsigned int setting = 0; setting < SettingCount; ++setting)
        {
          // All four arrays are checked before the filter is touched, so a level missing from one
          // of them leaves the filter's settings as they were instead of mixing values of two
          // levels.
          if (level >= this->table(setting).GetSize())
          {
            return;
          }
        }
        // Copied into locals so that the lambda captures plain doubles and not this. With the
        // defaults, level 2 gives 0.001, 0.01, 1e-8 and 1.0.
        const double threshold = _intensityDifferenceThresholds[level];
        const double alpha = _alphas[level];
        const double gradientThreshold = _gradientMagnitudeThresholds[level];
        const double sigma = _gradientSmoothingStandardDeviations[level];
        this->withInternalRegistrationFilter([=](InternalRegistrationFilterType* pFilter) {
          if (pFilter != nullptr)
          {
            pFilter->SetIntensityDifferenceThreshold(threshold);
            pFilter->SetAlpha(alpha);
            pFilter->SetGradientMagnitudeThreshold(gradientThreshold);
            pFilter->SetGradientSmoothingStandardDeviations(sigma);
          }
        });
      }

#undef crgITKLevelSetMotionMultiResTemplateHead
#undef crgITKLevelSetMotionMultiResClass
    } // namespace boxed
  }   // namespace algorithm
} // namespace crg

#endif
