#ifndef VREXIMAGEDATAITEMCONTAINER_H
#define VREXIMAGEDATAITEMCONTAINER_H

#include "vrexImageDataItem.h"

#include <itkImportImageContainer.h>

namespace vrex
{
// Pixel container of ITK views of toolkit images: it points into an
// ImageDataItem's memory (no copy) and holds a reference to the item, so a
// view stays valid after the toolkit image is gone.
template <class TElementIdentifier, class TElement>
class ImageDataItemContainer : public itk::ImportImageContainer<TElementIdentifier, TElement>
{
public:
  using Self = ImageDataItemContainer;
  using Superclass = itk::ImportImageContainer<TElementIdentifier, TElement>;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkFactorylessNewMacro(Self);
  itkTypeMacro(ImageDataItemContainer, ImportImageContainer);

  void SetItem(ImageDataItem* item)
  {
    m_Item = item;
    this->SetImportPointer(static_cast<TElement*>(item->GetData()),
                           static_cast<TElementIdentifier>(item->GetNumberOfPixels()),
                           false);
  }
  ImageDataItem* GetItem() const { return m_Item; }

protected:
  ImageDataItemContainer() = default;
  ~ImageDataItemContainer() override = default;

private:
  ImageDataItem::Pointer m_Item;
};
} // namespace vrex

#endif
