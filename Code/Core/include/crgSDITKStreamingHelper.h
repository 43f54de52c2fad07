#ifndef CRG_SD_ITK_STREAMING_HELPER_H
#define CRG_SD_ITK_STREAMING_HELPER_H

#include "crgSDElement.h"

#include <string>

namespace crg
{
  namespace structuredData
  {
    /** Writes a point or vector (anything indexable with a static Dimension)
     * as a "FixedArray" element with one "Value" child per component, each
     * carrying its index as attribute "Row" and the number with 10
     * significant digits. */
    template <class TValue>
    Element::Pointer streamITKFixedArrayToSD(const TValue& value);

    /** Reads a point or vector from the vector form; the children's tags are
     * not examined. Every component must be named exactly once by "Row" and
     * every value must be a complete number; otherwise the reader throws. */
    template <class TValue>
    TValue streamSDToITKFixedArray(const Element* element);

    /** Writes a matrix as a "Matrix" element with one "Value" child per cell
     * (rows outer, columns inner), each with "Column" and "Row". */
    template <class TMatrix>
    Element::Pointer streamITKMatrixToSD(const TMatrix& matrix);

    /** Reads a matrix from the matrix form; every child must be tagged
     * "Value", every cell must be named exactly once and every value must be a
     * complete number; otherwise the reader throws. */
    template <class TMatrix>
    TMatrix streamSDToITKMatrix(const Element* element);

    namespace streaming
    {
      /** The number text of structured data: 10 significant digits with the
       * decimal point and trailing zeros shown (printf "%#.10g"); 17 digits
       * for the few finite values whose ten digits lie beyond double's range
       * (within about 5e-10 of the largest double). */
      std::string numberToText(double value);

      /** The element's value as a number. The whole text (surrounding white
       * space aside) must be a number; the texts the writer produces for
       * non-finite values ("nan", "inf", "-inf") are read back as such.
       * Otherwise throws crg::core::SDStreamingException naming the context. */
      double readNumber(const Element& element, const std::string& context);

      /** The element's attribute as an index below bound. A missing attribute
       * fails in the element (MissingIdentifierException); a text that is not
       * an unsigned decimal number, or an index not below the bound, throws
       * crg::core::SDStreamingException naming the context. */
      unsigned int readIndex(const Element& element, const std::string& attributeName, unsigned int bound,
                             const std::string& context);

      /** Throws crg::core::SDStreamingException for an index named twice. */
      [[noreturn]] void throwDuplicateIndex(const std::string& context, const std::string& indexText);
    } // namespace streaming
  } // namespace structuredData
} // namespace crg

#include "crgSDITKStreamingHelper.tpp"

#endif
