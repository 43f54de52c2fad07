#ifndef CRG_REGISTRATION_BASE_H
#define CRG_REGISTRATION_BASE_H

#include "itkObject.h"

#include <map>
#include <string>

namespace crg
{
  namespace core
  {
    /** What every registration is, whatever its dimensions: it reports the
     * dimensions of its spaces and carries string tags, among them its unique
     * identifier under "RegistrationUID" (present from construction on).
     * Not thread-safe for concurrent modification.
     */
    class RegistrationBase : public itk::Object
    {
    public:
      using Self = RegistrationBase;
      using Superclass = itk::Object;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkTypeMacro(RegistrationBase, itk::Object);

      using TagType = std::string;
      using ValueType = std::string;
      using TagMapType = std::map<TagType, ValueType>;

      /** The tag under which the registration's UID is kept. */
      static constexpr const char* registrationUIDTag = "RegistrationUID";

      virtual unsigned int getMovingDimensions() const = 0;
      virtual unsigned int getTargetDimensions() const = 0;
      virtual bool hasLimitedTargetRepresentation() const = 0;
      virtual bool hasLimitedMovingRepresentation() const = 0;

      /** Replaces all tags and marks the registration modified. A table
       * without "RegistrationUID" keeps the current UID; one with it sets it. */
      virtual void setTagValues(const TagMapType& tags);

      /** The tag table for in-place changes; does not mark the registration
       * modified. */
      virtual TagMapType& getTagValues();

      const TagMapType& getTags() const;

      /** Copies the value of the tag into value and returns true if the tag
       * exists; otherwise returns false and leaves value as it was. */
      bool getTagValue(const TagType& tag, ValueType& value) const;

      /** The UID, or an empty string if the tag was removed. */
      ValueType getRegistrationUID() const;

      /** Generates a UID if the table has none; an existing one is kept. */
      void ensureRegistrationUID();

      RegistrationBase(const Self&) = delete;
      Self& operator=(const Self&) = delete;

    protected:
      RegistrationBase();
      ~RegistrationBase() override;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    private:
      TagMapType _tags;
    };
  } // namespace core
} // namespace crg

#endif
