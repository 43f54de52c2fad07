/*
 * Keeps three demons filter settings for each of four resolution levels and passes them to the
 * registration filter. Property names such as "UseGradientType.2" are split into a level index and
 * a setting index, which select a table and an entry for reading and writing. Writes go to the
 * tables, and those for the first level also go straight to the current filter. When a level is
 * entered, adaptToLevel copies that level's entries to the filter. The tables must be filled by
 * configureAlgorithm first, which New does before it returns the object.
 */
#ifndef CRG_ITK_FAST_SYMMETRIC_FORCES_DEMONS_MULTI_RES_REGISTRATION_ALGORITHM_HXX
#define CRG_ITK_FAST_SYMMETRIC_FORCES_DEMONS_MULTI_RES_REGISTRATION_ALGORITHM_HXX

#include "crgITKFastSymmetricForcesDemonsMultiResRegistrationAlgorithm.h"
#include "crgExceptionObject.h"
#include "crgMetaPropertyValueAccess.h"

#include <cstdint>
#include <string>

namespace crg
{
  namespace algorithm
  {
    namespace boxed
    {
      namespace fastSymmetricForcesDemons
      {
        /** The algorithm's level count; the per-level property names exist for exactly these levels. */
        constexpr unsigned int LevelCount = 4;
        /** Settings per level, in the order of the property infos. */
        constexpr unsigned int SettingCount = 3;
        // The position in this array is the setting index used by the property methods below.
        // Reordering the names without changing those branches would send values to the wrong
        // table.
        inline const char* const* settingNames()
        {
          // Static storage keeps the array alive after the return, since callers receive a bare
          // pointer to it.
          static const char* const names[SettingCount] = {"IntensityDifferenceThreshold", "MaximumUpdateStepLength",
                                                          "UseGradientType"};
          return names;
        }
        // Index 0 belongs to the property suffix ".1", so the default of
        // "IntensityDifferenceThreshold.3" is entry 2, 0.001.
        constexpr double DefaultIntensityDifferenceThresholds[LevelCount] = {0.01, 0.01, 0.001, 0.001};
        // The permitted step shrinks from level to level, from 10.0 down to 0.5, so later levels
        // make finer corrections.
        constexpr double DefaultMaximumUpdateStepLengths[LevelCount] = {10.0, 3.0, 1.0, 0.5};
        // Type 0 is the symmetric gradient, which gives the algorithm its symmetric forces.
        constexpr int DefaultGradientTypes[LevelCount] = {0, 0, 0, 0};
      } // namespace fastSymmetricForcesDemons

#define crgITKFastSymmetricForcesDemonsMultiResTemplateHead                                                     \
  template <class TImageType, class TIdentificationPolicy, class TDisplacementField,                          \
            class TPyramideInitializationPolicy>
#define crgITKFastSymmetricForcesDemonsMultiResClass                                                            \
  ITKFastSymmetricForcesDemonsMultiResRegistrationAlgorithm<TImageType, TIdentificationPolicy, TDisplacementField, \
                                                            TPyramideInitializationPolicy>

      // Configuration happens here and not in the constructor, because a virtual call made during
      // construction would not reach overrides of a more derived class.
      crgITKFastSymmetricForcesDemonsMultiResTemplateHead typename crgITKFastSymmetricForcesDemonsMultiResClass::Pointer
      crgITKFastSymmetricForcesDemonsMultiResClass::New()
      {
        Pointer spAlgorithm = new Self();
        // An ITK object starts with a reference count of 1 and the smart pointer adds another.
        // Dropping one leaves the pointer as sole owner; without this the object would leak.
        spAlgorithm->UnRegister();
        spAlgorithm->configureAlgorithm();
        spAlgorithm->doneFirstConfiguration();
        return spAlgorithm;
      }

      crgITKFastSymmetricForcesDemonsMultiResTemplateHead crgITKFastSymmetricForcesDemonsMultiResClass::
        ITKFastSymmetricForcesDemonsMultiResRegistrationAlgorithm() = default;

      crgITKFastSymmetricForcesDemonsMultiResTemplateHead crgITKFastSymmetricForcesDemonsMultiResClass::
        ~ITKFastSymmetricForcesDemonsMultiResRegistrationAlgorithm() = default;

      // Also restores the defaults when called again, overwriting per-level values set through
      // properties in the meantime.
      crgITKFastSymmetricForcesDemonsMultiResTemplateHead void
      crgITKFastSymmetricForcesDemonsMultiResClass::configureAlgorithm()
      {
        using namespace fastSymmetricForcesDemons;
        // The base configuration runs first so that the level count set next is the one that
        // remains.
        Superclass::configureAlgorithm();
        this->setResolutionLevels(LevelCount);
        if (_intensityDifferenceThresholds.GetSize() != LevelCount)
        {
          _intensityDifferenceThresholds.SetSize(LevelCount);
        }
        if (_maximumUpdateStepLengths.GetSize() != LevelCount)
        {
          _maximumUpdateStepLengths.SetSize(LevelCount);
        }
        if (_gradientTypes.GetSize() != LevelCount)
        {
          _gradientTypes.SetSize(LevelCount);
        }
        // Fills every entry, because resizing an array does not give its elements usable values.
        for (unsigned int level = 0; level < LevelCount; ++level)
        {
          _intensityDifferenceThresholds[level] = DefaultIntensityDifferenceThresholds[level];
          _maximumUpdateStepLengths[level] = DefaultMaximumUpdateStepLengths[level];
          _gradientTypes[level] = DefaultGradientTypes[level];
        }
      }

      // Adds twelve infos, three for each of four levels, after those of the base class. Their
      // types must match what doGetProperty returns: double for the first two settings, int for
      // the gradient type.
      crgITKFastSymmetricForcesDemonsMultiResTemplateHead void
      crgITKFastSymmetricForcesDemonsMultiResClass::compileInfos(MetaPropertyVectorType& infos) const
      {
        using namespace fastSymmetricForcesDemons;
        Superclass::compileInfos(infos);
        for (unsigned int level = 1; level <= LevelCount; ++level)
        {
          const std::string suffix = "." + std::to_string(level);
          infos.push_back(
            MetaPropertyInfo::New(settingNames()[0] + suffix, typeid(double), true, true).GetPointer());
          infos.push_back(
            MetaPropertyInfo::New(settingNames()[1] + suffix, typeid(double), true, true).GetPointer());
          infos.push_back(MetaPropertyInfo::New(settingNames()[2] + suffix, typeid(int), true, true).GetPointer());
        }
      }

      // Compares the name with each of the twelve full names, so the match is exact:
      // "MaximumUpdateStepLength.3" gives level 2 and setting 1, while suffix ".5" or ".03" gives
      // false. On false the outputs stay untouched.
      crgITKFastSymmetricForcesDemonsMultiResTemplateHead bool
      crgITKFastSymmetricForcesDemonsMultiResClass::parseLevelPropertyName(const MetaPropertyNameType& name,
                                                                          unsigned int& level, unsigned int& setting)
      {
        using namespace fastSymmetricForcesDemons;
        for (unsigned int levelNumber = 1; levelNumber <= LevelCount; ++levelNumber)
        {
          const std::string suffix = "." + std::to_string(levelNumber);
          for (unsigned int settingIndex = 0; settingIndex < SettingCount; ++settingIndex)
          {
            if (name == settingNames()[settingIndex] + suffix)
            {
              // Property names count levels from 1, the tables from 0.
              level = levelNumber - 1;
              setting = settingIndex;
              return true;
            }
          }
        }
        return false;
      }

      crgITKFastSymmetricForcesDemonsMultiResTemplateHead typename crgITKFastSymmetricForcesDemonsMultiResClass::GradientType
      crgITKFastSymmetricForcesDemonsMultiResClass::toGradientType(int value)
      {
        // Keeps the low byte, the same mask that doSetProperty checks, so 257 becomes type 1.
        return static_cast<GradientType>(static_cast<std::uint8_t>(value & 0xFF));
      }

      crgITKFastSymmetricForcesDemonsMultiResTemplateHead typename crgITKFastSymmetricForcesDemonsMultiResClass::MetaPropertyPointer
      crgITKFastSymmetricForcesDemonsMultiResClass::doGetProperty(const MetaPropertyNameType& name) const
      {
        unsigned int level = 0;
        unsigned int setting = 0;
        if (!parseLevelPropertyName(name, level, setting))
        {
          // Names outside the per-level set belong to the base class.
          return Superclass::doGetProperty(name);
        }
        switch (setting)
        {
          case 0:
            return level < _intensityDifferenceThresholds.GetSize()
                     ? makeMetaProperty(_intensityDifferenceThresholds[level])
                     : nullptr;
          case 1:
            return level < _maximumUpdateStepLengths.GetSize() ? makeMetaProperty(_maximumUpdateStepLengths[level])
                                                                : nullptr;
          // Setting 2, the gradient type; the parser yields no index above 2. As in the other
          // cases, a level past the table gives a null property.
          default:
            return level < _gradientTypes.GetSize() ? makeMetaProperty(_gradientTypes[level]) : nullptr;
        }
      }

      // The gradient type takes its own branch because it is an int with a limited range; the two
      // double settings share the rest.
      crgITKFastSymmetricForcesDemonsMultiResTemplateHead void
      crgITKFastSymmetricForcesDemonsMultiResClass::doSetProperty(const MetaPropertyNameType& name,
                                                                  const ::crg::core::MetaPropertyBase* pProperty)
      {
        unsigned int level = 0;
        unsigned int setting = 0;
        if (!parseLevelPropertyName(name, level, setting))
        {
          Superclass::doSetProperty(name, pProperty);
          return;
        }

        if (setting == 2)
        {
          // Reading and checking come before any change, so a refused value leaves filter and
          // table as they were. For example, 4 is refused, and so is -1, whose low byte is 255.
          int value = 0;
          readMetaPropertyValue(pProperty, value);
          // The filter takes the low byte. ITK's filters know four gradient
          // types; another value would fail inside the threaded update, so
          // it is refused here, before anything runs.
          if ((value & 0xFF) > static_cast<int>(GradientType::MappedMoving))
          {
            crgDefaultExceptionMacro(<< "Unknown gradient type " << value << " in " << name
                                     << ": use 0 (symmetric), 1 (fixed image), 2 (warped moving image) or 3 "
                                        "(mapped moving image).");
          }
          // Only the first level is forwarded at once; values for later levels wait in the table
          // until adaptToLevel runs for them.
          if (level == 0)
          {
            this->withInternalRegistrationFilter([value](InternalRegistrationFilterType* pFilter) {
              // The callback may receive no filter. The value is not lost then, since the table
              // still takes it below.
              if (pFilter != nullptr)
              {
                pFilter->SetUseGradientType(toGradientType(value));
              }
            });
          }
          if (level < _gradientTypes.GetSize())
          {
            // Stores the number as given, not its low byte, so reading the property returns what
            // was set.
            _gradientTypes[level] = value;
          }
          return;
        }

        double value = 0.0;
        readMetaPropertyValue(pProperty, value);
        if (level == 0)
        {
          // Setting 2 has already returned above, so anything other than 0 here is the step
          // length.
          this->withInternalRegistrationFilter([value, setting](InternalRegistrationFilterType* pFilter) {
            if (pFilter == nullptr)
            {
              return;
            }
            if (setting == 0)
            {
              pFilter->SetIntensityDifferenceThreshold(value);
            }
            else
            {
              pFilter->SetMaximumUpdateStepLength(value);
            }
          });
        }
        ::itk::Array<double>& table = (setting == 0) ? _intensityDifferenceThresholds : _maximumUpdateStepLengths;
        if (level < table.GetSize())
        {
          table[level] = value;
        }
      }

      // Overwrites all three filter settings from the tables, so no value of the previous level
      // carries over.
      crgITKFastSymmetricForcesDemonsMultiResTemplateHead void crgITKFastSymmetricForcesDemonsMultiResClass::adaptToLevel()
      {
        const unsigned int level = this->getCurrentLevel();
        // The tables are checked together before any is read: either all three settings are
        // applied or the filter keeps its present ones.
        if (level >= _intensityDifferenceThresholds.GetSize() || level >= _maximumUpdateStepLengths.GetSize() ||
            level >= _gradientTypes.GetSize())
        {
          return;
        }
        const double threshold = _intensityDifferenceThresholds[level];
        const double stepLength = _maximumUpdateStepLengths[level];
        const GradientType gradientType = toGradientType(_gradientTypes[level]);
        // Captures copies of the three local values, so the callback does not depend on the member
        // tables.
        this->withInternalRegistrationFilter([=](InternalRegistrationFilterType* pFilter) {
          if (pFilter != nullptr)
          {
            pFilter->SetIntensityDifferenceThreshold(threshold);
            pFilter->SetMaximumUpdateStepLength(stepLength);
            pFilter->SetUseGradientType(gradientType);
          }
        });
      }

#undef crgITKFastSymmetricForcesDemonsMultiResTemplateHead
#undef crgITKFastSymmetricForcesDemonsMultiResClass
    } // namespace boxed
  }   // namespace algorithm
} // namespace crg

#endif
