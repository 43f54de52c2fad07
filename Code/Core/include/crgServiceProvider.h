#ifndef CRG_SERVICE_PROVIDER_H
#define CRG_SERVICE_PROVIDER_H

#include "itkObject.h"

#include <string>

namespace crg
{
  namespace core
  {
    namespace services
    {
      /** Base of every provider held by a provider stack. A provider kind's base
       * class derives from it with its request type and adds the working
       * operations; concrete providers also offer a static
       * getStaticProviderName() equal to getProviderName().
       * Thread rule: canHandleRequest runs under the stack locks and must not
       * call any static stack operation. */
      template <class TRequest>
      class ServiceProvider : public itk::Object
      {
      public:
        using Self = ServiceProvider<TRequest>;
        using Superclass = itk::Object;
        using Pointer = itk::SmartPointer<Self>;
        using ConstPointer = itk::SmartPointer<const Self>;
        using RequestType = TRequest;

        itkTypeMacro(ServiceProvider, itk::Object);

        /** Whether this provider can serve the request. */
        virtual bool canHandleRequest(const RequestType& request) const = 0;

        /** The provider's key within its stack. */
        virtual std::string getProviderName() const = 0;

        /** A human-readable description. */
        virtual std::string getDescription() const = 0;

        ServiceProvider(const Self&) = delete;
        void operator=(const Self&) = delete;

      protected:
        ServiceProvider() = default;
        ~ServiceProvider() override = default;
      };
    } // namespace services
  } // namespace core
} // namespace crg

#endif
