#ifndef CRG_SD_ELEMENT_H
#define CRG_SD_ELEMENT_H

#include "itkLightObject.h"
#include "itkObjectFactory.h"

#include <map>
#include <string>
#include <vector>

namespace crg
{
  namespace structuredData
  {
    /** Node of a structured document: tag, text value, attributes sorted by
     * name (ascending byte order) and an ordered list of shared children.
     * Text is kept byte for byte; no escaping or encoding is applied here.
     * Thread rule: no locks; concurrent reads are fine while nobody changes
     * the tree. */
    class Element : public itk::LightObject
    {
    public:
      using Self = Element;
      using Superclass = itk::LightObject;
      using Pointer = itk::SmartPointer<Self>;
      using ConstPointer = itk::SmartPointer<const Self>;

      /** Object-factory override first; CreateAnother gives a new empty element. */
      itkNewMacro(Self);
      itkTypeMacro(Element, itk::LightObject);

      using TagType = std::string;
      using ValueType = std::string;
      using AttributeNameType = std::string;
      using AttributeValueType = std::string;
      using AttributeNameVectorType = std::vector<AttributeNameType>;

      using SubElementVectorType = std::vector<Pointer>;
      using SubElementIteratorType = SubElementVectorType::iterator;
      using ConstSubElementIteratorType = SubElementVectorType::const_iterator;
      using SubElementIndexType = unsigned long;

      /** New element with the given tag and value, no attributes, no children. */
      static Pointer createElement(const TagType& tag, const ValueType& value);

      const TagType& getTag() const;
      void setTag(const TagType& tag);

      const ValueType& getValue() const;
      void setValue(const ValueType& value);

      SubElementIteratorType getSubElementBegin();
      ConstSubElementIteratorType getSubElementBegin() const;
      SubElementIteratorType getSubElementEnd();
      ConstSubElementIteratorType getSubElementEnd() const;

      SubElementIndexType getSubElementsCount() const;

      /** The child at the index; the element keeps the reference.
       * Throws crg::core::OutOfRangeException for index >= count. */
      Element* getSubElement(SubElementIndexType index);
      const Element* getSubElement(SubElementIndexType index) const;

      /** Appends the child and returns its index. Null is refused. */
      SubElementIndexType addSubElement(Element* element);

      /** Inserts before the position (the end appends). Null is refused;
       * the position itself is not validated. */
      SubElementIteratorType insertSubElement(Element* element, SubElementIteratorType pos);

      /** Inserts before the child at index; index must be below the count
       * (tested before the pointer). */
      void insertSubElement(Element* element, SubElementIndexType index);

      void removeSubElement(SubElementIndexType index);

      /** Removes the child at the position; returns the position of the
       * following child. The position is not validated. */
      SubElementIteratorType removeSubElement(SubElementIteratorType pos);

      void resetSubElements();

      /** Sets or overwrites the attribute. Returns whether it existed before;
       * with the recursive flag the whole subtree is set (parents first) and the
       * result tells whether it existed anywhere in the subtree. */
      bool setAttribute(const AttributeNameType& name, const AttributeValueType& value,
                        bool recursive = false);

      /** Removes the attribute if present; returns whether something was
       * removed (with the flag: anywhere in the subtree). */
      bool removeAttribute(const AttributeNameType& name, bool recursive = false);

      /** Throws crg::core::MissingIdentifierException if the name is unknown. */
      const AttributeValueType& getAttribute(const AttributeNameType& name) const;

      bool attributeExists(const AttributeNameType& name) const;

      /** All attribute names of this element in ascending byte order. */
      AttributeNameVectorType getAttributeNames() const;

      void resetAttributes();

      /** Removes attributes and children and empties the value; the tag stays. */
      void reset();

      /** Deep copy; shares nothing with this tree. */
      Pointer clone() const;

    protected:
      Element();
      ~Element() override;

      void PrintSelf(std::ostream& os, itk::Indent indent) const override;

    private:
      using AttributeMapType = std::map<AttributeNameType, AttributeValueType>;

      TagType _tag;
      ValueType _value;
      SubElementVectorType _subElements;
      AttributeMapType _attributes;

      Element(const Self&) = delete;
      void operator=(const Self&) = delete;
    };

    std::ostream& operator<<(std::ostream& os, const Element& element);

    /** First child in [begin, end) whose tag equals tag and, if attributeName
     * is not empty, whose attribute attributeName exists and equals
     * attributeValue; end if there is none. */
    Element::SubElementIteratorType findNextSubElement(Element::SubElementIteratorType begin,
                                                       Element::SubElementIteratorType end,
                                                       const Element::TagType& tag,
                                                       const Element::AttributeNameType& attributeName,
                                                       const Element::AttributeValueType& attributeValue);

    Element::ConstSubElementIteratorType findNextSubElement(
      Element::ConstSubElementIteratorType begin, Element::ConstSubElementIteratorType end,
      const Element::TagType& tag, const Element::AttributeNameType& attributeName,
      const Element::AttributeValueType& attributeValue);

  } // namespace structuredData
} // namespace crg

#endif
