#ifndef CRG_VOLUME_SIZE_H
#define CRG_VOLUME_SIZE_H

#include "crgExceptionObject.h"
#include "crgSDITKStreamingHelper.h"

#include "itkFixedArray.h"

#include <array>

namespace crg
{
  namespace core
  {
    namespace continuous
    {
      /** The physical extent of a region along each axis, in the units of
       * positions and spacings (not a number of grid points). */
      template <unsigned int VDimension>
      class VolumeSize : public itk::FixedArray<double, VDimension>
      {
      public:
        using Self = VolumeSize<VDimension>;
        using Superclass = itk::FixedArray<double, VDimension>;
        static constexpr unsigned int Dimension = VDimension;

        /** All components 0. */
        VolumeSize()
        {
          this->Fill(0.0);
        }
        VolumeSize(const Superclass& values) : Superclass(values) {}

        /** Writes the size as a "VolumeSize" element in vector form. */
        static structuredData::Element::Pointer streamToStructuredData(const Self& size)
        {
          structuredData::Element::Pointer root = structuredData::streamITKFixedArrayToSD(size);
          root->setTag("VolumeSize");
          return root;
        }

        /** Reads a size from the vector form (any root tag); every component
         * must be named exactly once and hold a complete number. */
        static Self streamFromStructuredData(const structuredData::Element* element)
        {
          if (element == nullptr)
          {
            crgGenericDefaultExceptionMacro(
              << "Error: convert structured data into VolumeSize. Reason: passed structured element point to NULL.");
          }
          if (element->getSubElementsCount() != VDimension)
          {
            crgGenericDefaultExceptionMacro(
              << "Error: convert structured data into VolumeSize. Reason: Wrong number of sub elements. Expected: "
              << VDimension << "; found: " << element->getSubElementsCount());
          }

          static const std::string context = "convert structured data into VolumeSize";
          Self result;
          std::array<bool, VDimension> seen{};
          for (auto pos = element->getSubElementBegin(); pos != element->getSubElementEnd(); ++pos)
          {
            const unsigned int row = structuredData::streaming::readIndex(**pos, "Row", VDimension, context);
            if (seen[row])
            {
              structuredData::streaming::throwDuplicateIndex(context, "Row " + std::to_string(row));
            }
            seen[row] = true;
            result[row] = structuredData::streaming::readNumber(**pos, context);
          }
          return result;
        }
      };
    } // namespace continuous
  } // namespace core
} // namespace crg

#endif
