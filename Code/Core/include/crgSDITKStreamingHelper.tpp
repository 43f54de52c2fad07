#ifndef CRG_SD_ITK_STREAMING_HELPER_TPP
#define CRG_SD_ITK_STREAMING_HELPER_TPP

#include "crgSDITKStreamingHelper.h"

#include "crgExceptionObject.h"

#include <array>

namespace crg
{
  namespace structuredData
  {
    template <class TValue>
    Element::Pointer streamITKFixedArrayToSD(const TValue& value)
    {
      Element::Pointer root = Element::New();
      root->setTag("FixedArray");
      for (unsigned int row = 0; row < TValue::Dimension; ++row)
      {
        Element::Pointer child = Element::New();
        child->setTag("Value");
        child->setValue(streaming::numberToText(value[row]));
        child->setAttribute("Row", std::to_string(row), false);
        root->addSubElement(child);
      }
      return root;
    }

    template <class TValue>
    TValue streamSDToITKFixedArray(const Element* element)
    {
      constexpr unsigned int count = TValue::Dimension;
      if (element == nullptr)
      {
        crgGenericDefaultExceptionMacro(
          << "Cannot convert structured data into itk fixed array. Structured element is missing.");
      }
      if (element->getSubElementsCount() != count)
      {
        crgGenericDefaultExceptionMacro(
          << "Error: convert structured data into itk fixed array. Reason: matrix has wrong number of elements. "
             "Expected: "
          << count << "; found: " << element->getSubElementsCount());
      }

      static const std::string context = "convert structured data into itk fixed array";
      TValue result;
      std::array<bool, count> seen{};
      for (auto pos = element->getSubElementBegin(); pos != element->getSubElementEnd(); ++pos)
      {
        const unsigned int row = streaming::readIndex(**pos, "Row", count, context);
        if (seen[row])
        {
          streaming::throwDuplicateIndex(context, "Row " + std::to_string(row));
        }
        seen[row] = true;
        result[row] = streaming::readNumber(**pos, context);
      }
      // Exactly count children, each naming a distinct row below count: every
      // component has been set.
      return result;
    }

    template <class TMatrix>
    Element::Pointer streamITKMatrixToSD(const TMatrix& matrix)
    {
      Element::Pointer root = Element::New();
      root->setTag("Matrix");
      for (unsigned int row = 0; row < TMatrix::RowDimensions; ++row)
      {
        for (unsigned int column = 0; column < TMatrix::ColumnDimensions; ++column)
        {
          Element::Pointer child = Element::New();
          child->setTag("Value");
          child->setValue(streaming::numberToText(matrix[row][column]));
          child->setAttribute("Column", std::to_string(column), false);
          child->setAttribute("Row", std::to_string(row), false);
          root->addSubElement(child);
        }
      }
      return root;
    }

    template <class TMatrix>
    TMatrix streamSDToITKMatrix(const Element* element)
    {
      constexpr unsigned int rows = TMatrix::RowDimensions;
      constexpr unsigned int columns = TMatrix::ColumnDimensions;
      if (element == nullptr)
      {
        crgGenericDefaultExceptionMacro(
          << "Cannot convert structured data into itk matrix. Structured element is missing.");
      }
      if (element->getSubElementsCount() != rows * columns)
      {
        crgGenericDefaultExceptionMacro(
          << "Error: convert structured data into itk matrix. Reason: matrix has wrong number of elements. Expected: "
          << rows * columns << "; found: " << element->getSubElementsCount());
      }

      static const std::string context = "convert structured data into itk matrix";
      TMatrix result;
      result.Fill(0.0);
      std::array<bool, rows * columns> seen{};
      for (auto pos = element->getSubElementBegin(); pos != element->getSubElementEnd(); ++pos)
      {
        const Element& child = **pos;
        if (child.getTag() != "Value")
        {
          crgGenericDefaultExceptionMacro(
            << "Error: convert structured data into itk matrix. Reason: contains wrong sub elements, only "
            << "\"Value\"" << " os allowed. Wrong sub element tag: " << child.getTag());
        }
        const unsigned int row = streaming::readIndex(child, "Row", rows, context);
        const unsigned int column = streaming::readIndex(child, "Column", columns, context);
        if (seen[row * columns + column])
        {
          streaming::throwDuplicateIndex(context, "Row " + std::to_string(row) + ", Column " + std::to_string(column));
        }
        seen[row * columns + column] = true;
        result[row][column] = streaming::readNumber(child, context);
      }
      return result;
    }
  } // namespace structuredData
} // namespace crg

#endif
