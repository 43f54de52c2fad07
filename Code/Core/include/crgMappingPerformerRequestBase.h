#ifndef CRG_MAPPING_PERFORMER_REQUEST_BASE_H
#define CRG_MAPPING_PERFORMER_REQUEST_BASE_H

#include <itkSmartPointer.h>

#include <ostream>
#include <type_traits>

namespace crg
{
  namespace core
  {
    /** What every mapping performer request carries: the registration and the
     * data to map, both held by counted references (either may be unset).
     * A plain record built as a local value for one mapping run and never
     * changed afterwards. */
    template <class TRegistration, class TInputData, class TResultData>
    class MappingPerformerRequestBase
    {
    public:
      using RegistrationType = TRegistration;
      using InputDataType = TInputData;
      using ResultDataType = TResultData;
      using RegistrationConstPointer = typename RegistrationType::ConstPointer;
      using InputDataConstPointer = typename InputDataType::ConstPointer;

      MappingPerformerRequestBase(const RegistrationType* registration, const InputDataType* inputData)
        : _spRegistration(registration), _spInputData(inputData)
      {
      }

      virtual ~MappingPerformerRequestBase()
      {
        _spInputData = nullptr;
        _spRegistration = nullptr;
      }

      MappingPerformerRequestBase(const MappingPerformerRequestBase&) = default;
      MappingPerformerRequestBase& operator=(const MappingPerformerRequestBase&) = delete;

      RegistrationConstPointer _spRegistration;
      InputDataConstPointer _spInputData;
    };

    /** A pixel or point-data value as it is written in texts: 8-bit values as
     * numbers (a raw character would put control or NUL characters into
     * messages and logbook entries), every other type unchanged. */
    template <class TValue>
    auto printablePixelValue(const TValue& value)
    {
      if constexpr (std::is_same_v<TValue, char> || std::is_same_v<TValue, signed char> ||
                    std::is_same_v<TValue, unsigned char>)
      {
        return static_cast<int>(value);
      }
      else
      {
        return value;
      }
    }

    /** Writes an object's ITK print-out at indent 0, or "NULL". */
    template <class TObject>
    void printObjectOrNull(std::ostream& os, const TObject* object)
    {
      if (object != nullptr)
      {
        object->Print(os);
      }
      else
      {
        os << "NULL";
      }
    }
  } // namespace core
} // namespace crg

#endif
