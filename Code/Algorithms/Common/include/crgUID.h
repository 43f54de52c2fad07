#ifndef CRG_UID_H
#define CRG_UID_H

#include <itkLightObject.h>

#include <string>

namespace crg
{
  namespace algorithm
  {
    /** Identity of a registration algorithm: namespace, name, version and build tag.
     * Immutable after New(); safe to share between threads. */
    class UID : public ::itk::LightObject
    {
    public:
      using Self = UID;
      using Superclass = ::itk::LightObject;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      const char* GetNameOfClass() const override;

      static Pointer New(const std::string& ns, const std::string& name, const std::string& version,
                         const std::string& buildTag);

      const std::string& getNamespace() const;
      const std::string& getName() const;
      const std::string& getVersion() const;
      const std::string& getBuildTag() const;

      /** The four fields joined by "::", without escaping. */
      std::string toStr() const;

      UID(const Self&) = delete;
      Self& operator=(const Self&) = delete;

    protected:
      UID(const std::string& ns, const std::string& name, const std::string& version, const std::string& buildTag);
      ~UID() override;

      void PrintSelf(std::ostream& os, ::itk::Indent indent) const override;

    private:
      const std::string _namespace;
      const std::string _name;
      const std::string _version;
      const std::string _buildTag;
    };

    /** True when every field of the two UIDs is equal (exact, case-sensitive) or wildcarded. */
    bool compareUIDs(const UID& uid1, const UID& uid2, bool wildcardNamespace = false, bool wildcardName = false,
                     bool wildcardVersion = false, bool wildcardBuildTag = false);

    /** Pointer form: false when either pointer is null. */
    bool compareUIDs(const UID* pUID1, const UID* pUID2, bool wildcardNamespace = false, bool wildcardName = false,
                     bool wildcardVersion = false, bool wildcardBuildTag = false);
  } // namespace algorithm
} // namespace crg

#endif
