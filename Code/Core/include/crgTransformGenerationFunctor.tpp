#ifndef CRG_TRANSFORM_GENERATION_FUNCTOR_TPP
#define CRG_TRANSFORM_GENERATION_FUNCTOR_TPP

#include "crgTransformGenerationFunctor.h"

#include "crgLogbook.h"

#include <limits>

namespace crg
{
  namespace core
  {
    namespace functors
    {
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      TransformGenerationFunctor<VInputDimensions, VOutputDimensions>::TransformGenerationFunctor(
        const InFieldRepresentationType* inFieldRepresentation)
        : _spInFieldRepresentation(inFieldRepresentation)
      {
        _nullPoint.Fill(std::numeric_limits<double>::lowest());
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      void TransformGenerationFunctor<VInputDimensions, VOutputDimensions>::setNullPoint(const NullPointType& nullPoint)
      {
        if (this->GetDebug())
        {
          crgLogbookDebugObjMacro(<< "setting NullPoint to " << nullPoint);
        }
        for (unsigned int i = 0; i < VOutputDimensions; ++i)
        {
          if (!(_nullPoint[i] == nullPoint[i]))
          {
            _nullPoint = nullPoint;
            this->Modified();
            return;
          }
        }
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      auto TransformGenerationFunctor<VInputDimensions, VOutputDimensions>::getNullPoint() const -> NullPointType
      {
        if (this->GetDebug())
        {
          crgLogbookDebugObjMacro(<< "returning " << "NullPoint of " << _nullPoint);
        }
        return _nullPoint;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      void TransformGenerationFunctor<VInputDimensions, VOutputDimensions>::setNullPointUsage(bool use)
      {
        if (this->GetDebug())
        {
          crgLogbookDebugObjMacro(<< "setting NullPointUsage to " << use);
        }
        if (_useNullPoint != use)
        {
          _useNullPoint = use;
          this->Modified();
        }
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      bool TransformGenerationFunctor<VInputDimensions, VOutputDimensions>::getNullPointUsage() const
      {
        if (this->GetDebug())
        {
          crgLogbookDebugObjMacro(<< "returning " << "NullPointUsage of " << _useNullPoint);
        }
        return _useNullPoint;
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      auto TransformGenerationFunctor<VInputDimensions, VOutputDimensions>::getInFieldRepresentation() const
        -> const InFieldRepresentationType*
      {
        return _spInFieldRepresentation.GetPointer();
      }

      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      void TransformGenerationFunctor<VInputDimensions, VOutputDimensions>::PrintSelf(std::ostream& os,
                                                                                     itk::Indent indent) const
      {
        Superclass::PrintSelf(os, indent);
        os << indent << "In field representation: " << std::endl;
        if (_spInFieldRepresentation.IsNotNull())
        {
          _spInFieldRepresentation->Print(os, 0);
        }
        else
        {
          os << "(null)";
        }
        os << std::endl;
      }
    } // namespace functors
  } // namespace core
} // namespace crg

#endif
