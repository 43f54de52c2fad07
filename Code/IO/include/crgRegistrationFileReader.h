#ifndef CRG_REGISTRATION_FILE_READER_H
#define CRG_REGISTRATION_FILE_READER_H

#include "crgRegistrationBase.h"

#include "itkObject.h"
#include "itkObjectFactory.h"

#include <atomic>
#include <string>

namespace crg
{
  namespace io
  {
    /** Reads a registration file (XML, root element "Registration" with a
     * "Kernel" of "ID" "direct", one of "ID" "inverse" and "Tag" elements)
     * back into a registration. Each kernel element is handed as a load
     * request to the process-wide kernel-loader stack; the accepting loaders
     * build the kernels and the registration of their dimensions.
     * Thread rule: read() is const and keeps nothing between reads; any
     * number of threads may read at once, with one reader or several. */
    class RegistrationFileReader : public itk::Object
    {
    public:
      using Self = RegistrationFileReader;
      using Superclass = itk::Object;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(RegistrationFileReader, itk::Object);

      using RegistrationPointer = itk::SmartPointer<core::RegistrationBase>;

      /** Whether kernels are to be built lazily where a loader offers it
       * (field kernels read on first use, inverting kernels computed on first
       * use); true after New(). Does not mark the reader modified. */
      void setPreferLazyLoading(bool preferLazyLoading);
      bool getPreferLazyLoading() const;

      /** The registration stored in the file. Every failure throws; a
       * crg::core::ExceptionObject (or ITK exception) from reading the file
       * carries the registration file's path in its description. */
      RegistrationPointer read(const std::string& filePath) const;

      RegistrationFileReader(const Self&) = delete;
      void operator=(const Self&) = delete;

    protected:
      RegistrationFileReader();
      ~RegistrationFileReader() override;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    private:
      RegistrationPointer doRead(const std::string& filePath) const;

      std::atomic<bool> _preferLazyLoading{ true };
    };
  } // namespace io
} // namespace crg

#endif
