/*
 * Manages the tag map of a registration, including the tag that holds its UID. The constructor
 * generates a UID, and replacing the whole map carries it over unless the new map brings its own.
 */
#include "crgRegistrationBase.h"

#include "gdcmUIDGenerator.h"

namespace crg
{
  namespace core
  {
    namespace
    {
      std::string generateUID()
      {
        // One generator per call: GDCM's generator objects are not meant to be
        // shared between threads.
        gdcm::UIDGenerator generator;
        const char* uid = generator.Generate();
        // A std::string must not be built from a null pointer, so a failed generation yields an
        // empty UID.
        return uid != nullptr ? std::string(uid) : std::string();
      }
    } // namespace

    RegistrationBase::RegistrationBase()
    {
      this->ensureRegistrationUID();
    }

    RegistrationBase::~RegistrationBase() = default;

    void RegistrationBase::ensureRegistrationUID()
    {
      // An existing entry is kept even if its value is empty.
      if (_tags.find(registrationUIDTag) == _tags.end())
      {
        _tags[registrationUIDTag] = generateUID();
      }
    }

    void RegistrationBase::setTagValues(const TagMapType& tags)
    {
      // The copy is completed while _tags is still intact, because the present UID is read from
      // there; the swap then replaces everything in one step.
      TagMapType copy = tags;
      if (copy.find(registrationUIDTag) == copy.end())
      {
        copy[registrationUIDTag] = this->getRegistrationUID();
      }
      _tags.swap(copy);
      this->Modified();
    }

    RegistrationBase::TagMapType& RegistrationBase::getTagValues()
    {
      // Edits through this reference do not touch the modification time; setTagValues() does.
      return _tags;
    }

    const RegistrationBase::TagMapType& RegistrationBase::getTags() const
    {
      return _tags;
    }

    bool RegistrationBase::getTagValue(const TagType& tag, ValueType& value) const
    {
      const auto pos = _tags.find(tag);
      if (pos == _tags.end())
      {
        // value stays unchanged for a missing tag, which is why getRegistrationUID() returns an
        // empty string in that case.
        return false;
      }
      value = pos->second;
      return true;
    }

    RegistrationBase::ValueType RegistrationBase::getRegistrationUID() const
    {
      ValueType uid;
      this->getTagValue(registrationUIDTag, uid);
      return uid;
    }

    void RegistrationBase::PrintSelf(std::ostream& os, itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "MovingDimensions: " << this->getMovingDimensions() << std::endl;
      os << indent << "TargetDimensions: " << this->getTargetDimensions() << std::endl;
      os << indent << "Registration tags: " << std::endl;
      for (const auto& tag : _tags)
      {
        os << indent.GetNextIndent() << tag.first << ": " << tag.second << std::endl;
      }
      os << std::endl;
    }
  } // namespace core
} // namespace crg
