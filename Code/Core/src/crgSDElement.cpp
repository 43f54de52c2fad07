/*
 * Implements a tree of elements, each with a tag, a value, named attributes and an ordered list of
 * sub elements. Parents hold their children through reference-counted pointers, so a child can
 * outlive its parent if someone else holds it too. Recursive attribute changes, cloning and
 * destruction work through explicit lists of pending elements, which keeps the call stack flat for
 * deep trees. These walks rely on the elements forming no cycle.
 */
#include "crgSDElement.h"

#include "crgMissingIdentifierException.h"
#include "crgOutOfRangeException.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace crg
{
  namespace structuredData
  {
    Element::Pointer Element::createElement(const TagType& tag, const ValueType& value)
    {
      Pointer element = Element::New();
      element->_tag = tag;
      element->_value = value;
      return element;
    }

    const Element::TagType& Element::getTag() const
    {
      return _tag;
    }

    void Element::setTag(const TagType& tag)
    {
      _tag = tag;
    }

    const Element::ValueType& Element::getValue() const
    {
      return _value;
    }

    void Element::setValue(const ValueType& value)
    {
      _value = value;
    }

    Element::SubElementIteratorType Element::getSubElementBegin()
    {
      return _subElements.begin();
    }

    Element::ConstSubElementIteratorType Element::getSubElementBegin() const
    {
      return _subElements.begin();
    }

    Element::SubElementIteratorType Element::getSubElementEnd()
    {
      return _subElements.end();
    }

    Element::ConstSubElementIteratorType Element::getSubElementEnd() const
    {
      return _subElements.end();
    }

    Element::SubElementIndexType Element::getSubElementsCount() const
    {
      return static_cast<SubElementIndexType>(_subElements.size());
    }

    // The returned pointer is borrowed: a caller that wants to keep the child beyond its removal
    // from the list needs a smart pointer of its own.
    Element* Element::getSubElement(SubElementIndexType index)
    {
      if (index >= getSubElementsCount())
      {
        crgExceptionMacro(::crg::core::OutOfRangeException,
                          << "Error. Cannot get element. Passed index is out of sub elements vector range. Index: "
                          << index << "; vector size: " << getSubElementsCount());
      }
      return _subElements[index].GetPointer();
    }

    const Element* Element::getSubElement(SubElementIndexType index) const
    {
      if (index >= getSubElementsCount())
      {
        crgExceptionMacro(::crg::core::OutOfRangeException,
                          << "Error. Cannot get element. Passed index is out of sub elements vector range. Index: "
                          << index << "; vector size: " << getSubElementsCount());
      }
      return _subElements[index].GetPointer();
    }

    // Appends the element and returns its index; with three children already present the result is
    // 3. There is no check for duplicates, so the same element can be listed twice.
    Element::SubElementIndexType Element::addSubElement(Element* element)
    {
      if (!element)
      {
        crgExceptionMacro(::crg::core::ExceptionObject,
                          << "Error. Cannot add new element. Passed element pointer is NULL.");
      }
      _subElements.push_back(element);
      return getSubElementsCount() - 1;
    }

    // pos must belong to this element's list; passing the end iterator appends. Continue with the
    // returned iterator, as the insertion can invalidate the ones obtained before.
    Element::SubElementIteratorType Element::insertSubElement(Element* element, SubElementIteratorType pos)
    {
      if (!element)
      {
        crgExceptionMacro(::crg::core::ExceptionObject,
                          << "Error. Cannot insert new element. Passed element pointer is NULL.");
      }
      return _subElements.insert(pos, Pointer(element));
    }

    void Element::insertSubElement(Element* element, SubElementIndexType index)
    {
      // An index equal to the count is rejected, so this overload cannot append: with three
      // children, 0 to 2 are accepted, and an empty list accepts none. Use addSubElement() to
      // append.
      if (index >= getSubElementsCount())
      {
        crgExceptionMacro(::crg::core::OutOfRangeException,
                          << "Error. Cannot insert element. Passed index is out of sub elements vector range. Index: "
                          << index << "; vector size: " << getSubElementsCount());
      }
      if (!element)
      {
        crgExceptionMacro(::crg::core::ExceptionObject,
                          << "Error. Cannot insert new element. Passed element pointer is NULL.");
      }
      _subElements.insert(_subElements.begin() + index, Pointer(element));
    }

    void Element::removeSubElement(SubElementIndexType index)
    {
      if (index >= getSubElementsCount())
      {
        crgExceptionMacro(::crg::core::OutOfRangeException,
                          << "Error. Cannot remove element. Passed index is out of sub elements vector range. Index: "
                          << index << "; vector size: " << getSubElementsCount());
      }
      // Later siblings move down by one: after removing index 1 of four, the former 2 and 3 are
      // found at 1 and 2.
      _subElements.erase(_subElements.begin() + index);
    }

    // pos must refer to an existing child, not to the end. The result points to the child that
    // followed it, so a loop can remove entries while iterating.
    Element::SubElementIteratorType Element::removeSubElement(SubElementIteratorType pos)
    {
      return _subElements.erase(pos);
    }

    void Element::resetSubElements()
    {
      _subElements.clear();
    }

    namespace
    {
      /** Calls visit for element and, in pre-order (parents first), for
       * every element below it. Uses a work list instead of the call stack,
       * so the depth of a tree read from a file cannot overflow it. */
      template <typename TVisit>
      void visitSubtree(Element* element, TVisit&& visit)
      {
        std::vector<Element*> pending{element};
        while (!pending.empty())
        {
          Element* current = pending.back();
          pending.pop_back();
          visit(current);
          // Children are pushed last to first so that the first one ends up on top of the stack.
          // For children A and B, B is pushed before A; A is then visited with its whole subtree
          // before B.
          for (auto pos = current->getSubElementEnd(); pos != current->getSubElementBegin();)
          {
            --pos;
            pending.push_back(pos->GetPointer());
          }
        }
      }
    } // namespace

    // Returns true if the attribute was already present and got overwritten. In recursive mode one
    // such element anywhere in the subtree is enough.
    bool Element::setAttribute(const AttributeNameType& name, const AttributeValueType& value, bool recursive)
    {
      auto setOne = [&](Element* element) {
        auto pos = element->_attributes.find(name);
        if (pos != element->_attributes.end())
        {
          pos->second = value;
          return true;
        }
        element->_attributes.emplace(name, value);
        return false;
      };

      if (!recursive)
      {
        return setOne(this);
      }
      bool existed = false;
      // setOne() has to stand on the left of the operator: with existed first, evaluation would
      // stop at true and the remaining elements would not be set.
      visitSubtree(this, [&](Element* element) { existed = setOne(element) || existed; });
      return existed;
    }

    bool Element::removeAttribute(const AttributeNameType& name, bool recursive)
    {
      if (!recursive)
      {
        return _attributes.erase(name) > 0;
      }
      bool removed = false;
      // The erase comes first for the same reason: it must run for each element, whatever was
      // removed before.
      visitSubtree(this, [&](Element* element) { removed = element->_attributes.erase(name) > 0 || removed; });
      return removed;
    }

    // Throws for an unknown name, so check attributeExists() where absence is normal. The
    // reference points into the attribute map and ends with the entry.
    const Element::AttributeValueType& Element::getAttribute(const AttributeNameType& name) const
    {
      auto pos = _attributes.find(name);
      if (pos == _attributes.end())
      {
        crgExceptionMacro(::crg::core::MissingIdentifierException,
                          << "Error. Requested attribute does not exist. Attribute name: " << name);
      }
      return pos->second;
    }

    bool Element::attributeExists(const AttributeNameType& name) const
    {
      return _attributes.find(name) != _attributes.end();
    }

    Element::AttributeNameVectorType Element::getAttributeNames() const
    {
      AttributeNameVectorType names;
      names.reserve(_attributes.size());
      for (const auto& attribute : _attributes)
      {
        names.push_back(attribute.first);
      }
      return names;
    }

    void Element::resetAttributes()
    {
      _attributes.clear();
    }

    // Clears the content but keeps the tag, so the element can be filled again under the same tag.
    void Element::reset()
    {
      _attributes.clear();
      _subElements.clear();
      _value.clear();
    }

    // Makes a deep copy that shares no element with the original. An element listed twice in the
    // source yields two separate copies.
    Element::Pointer Element::clone() const
    {
      auto copyOne = [](const Element* original) {
        Pointer copy = Element::New();
        copy->_tag = original->_tag;
        copy->_value = original->_value;
        copy->_attributes = original->_attributes;
        return copy;
      };

      // Copies level by level with a work list of (original, copy) pairs,
      // so deep trees do not recurse once per level.
      Pointer result = copyOne(this);
      // Raw pointers suffice here: the originals are held by this tree, and each copy is held by
      // result or by its parent's list before it enters the work list.
      std::vector<std::pair<const Element*, Element*>> pending{{this, result.GetPointer()}};
      while (!pending.empty())
      {
        // Taken by value, because pop_back() destroys the entry.
        const auto [original, copy] = pending.back();
        pending.pop_back();
        copy->_subElements.reserve(original->_subElements.size());
        for (const auto& child : original->_subElements)
        {
          Pointer childCopy = copyOne(child.GetPointer());
          // The order of siblings is fixed at this point, so it does not matter that the work list
          // is processed from its back.
          copy->_subElements.push_back(childCopy);
          pending.emplace_back(child.GetPointer(), childCopy.GetPointer());
        }
      }
      return result;
    }

    Element::Element() = default;

    Element::~Element()
    {
      // Children held only by this tree are emptied before they are
      // released, so each one dies without children of its own: a deep tree
      // is freed in a loop instead of one nested destructor per level.
      // Children that someone else still holds keep their subtree.
      SubElementVectorType pending;
      pending.swap(_subElements);
      while (!pending.empty())
      {
        // Moving the pointer out of the list leaves this local one as the tree's only hold, so a
        // count of 1 below means that nobody else uses the child.
        Pointer child = std::move(pending.back());
        pending.pop_back();
        if (child->GetReferenceCount() == 1)
        {
          for (auto& grandChild : child->_subElements)
          {
            // Once the child's list is cleared, pending takes over its hold on the grandchildren.
            // In a chain root, A, B, A hands B over and dies empty, and B is handled in the next
            // round.
            pending.push_back(std::move(grandChild));
          }
          child->_subElements.clear();
        }
      }
    }

    void Element::PrintSelf(std::ostream& os, itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "Tag: " << _tag << std::endl;
      os << indent << "Value: " << _value << std::endl;
      os << indent << "Attributes: (" << _attributes.size() << ")" << std::endl;
      for (const auto& attribute : _attributes)
      {
        os << indent.GetNextIndent() << attribute.first << " = '" << attribute.second << "'" << std::endl;
      }
      // Only the number of children is printed, not their content, so the output does not grow
      // with the depth of the tree.
      os << indent << "Sub elements: (" << _subElements.size() << ")" << std::endl;
    }

    std::ostream& operator<<(std::ostream& os, const Element& element)
    {
      element.Print(os);
      return os;
    }

    namespace
    {
      // Shared by the overloads for mutable and constant iterators. Only the given range of
      // siblings is searched, not the levels below it.
      template <typename TIterator>
      TIterator findNextSubElementImpl(TIterator begin, TIterator end, const Element::TagType& tag,
                                       const Element::AttributeNameType& attributeName,
                                       const Element::AttributeValueType& attributeValue)
      {
        return std::find_if(begin, end, [&](const Element::Pointer& child) {
          if (child->getTag() != tag)
          {
            return false;
          }
          // Without an attribute name the tag alone decides, and attributeValue is ignored.
          if (attributeName.empty())
          {
            return true;
          }
          // The existence test must come first, because getAttribute() throws for a missing name.
          return child->attributeExists(attributeName) && child->getAttribute(attributeName) == attributeValue;
        });
      }
    } // namespace

    // Returns end if nothing matches. To find further matches, pass the position after the last
    // hit as begin; starting at the hit itself would return it again.
    Element::SubElementIteratorType findNextSubElement(Element::SubElementIteratorType begin,
                                                       Element::SubElementIteratorType end,
                                                       const Element::TagType& tag,
                                                       const Element::AttributeNameType& attributeName,
                                                       const Element::AttributeValueType& attributeValue)
    {
      return findNextSubElementImpl(begin, end, tag, attributeName, attributeValue);
    }

    Element::ConstSubElementIteratorType findNextSubElement(
      Element::ConstSubElementIteratorType begin, Element::ConstSubElementIteratorType end,
      const Element::TagType& tag, const Element::AttributeNameType& attributeName,
      const Element::AttributeValueType& attributeValue)
    {
      return findNextSubElementImpl(begin, end, tag, attributeName, attributeValue);
    }

  } // namespace structuredData
} // namespace crg
