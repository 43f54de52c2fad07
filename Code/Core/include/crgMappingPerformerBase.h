#ifndef CRG_MAPPING_PERFORMER_BASE_H
#define CRG_MAPPING_PERFORMER_BASE_H

#include "crgServiceProvider.h"

namespace crg
{
  namespace core
  {
    /** A provider that maps the data of its request type. Performers keep no
     * state: one instance serves all threads at once. */
    template <class TPerformerRequest>
    class MappingPerformerBase : public services::ServiceProvider<TPerformerRequest>
    {
    public:
      using Self = MappingPerformerBase<TPerformerRequest>;
      using Superclass = services::ServiceProvider<TPerformerRequest>;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;
      itkTypeMacro(MappingPerformerBase, ServiceProvider);

      using RequestType = TPerformerRequest;
      using ResultDataType = typename RequestType::ResultDataType;
      using ResultDataPointer = typename ResultDataType::Pointer;

      /** Maps the request's data; throws on a request it cannot serve. */
      virtual ResultDataPointer performMapping(const RequestType& request) const = 0;

    protected:
      MappingPerformerBase() = default;
      ~MappingPerformerBase() override = default;
    };
  } // namespace core
} // namespace crg

#endif
