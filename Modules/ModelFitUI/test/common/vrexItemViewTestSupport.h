#ifndef VREX_ITEM_VIEW_TEST_SUPPORT_H
#define VREX_ITEM_VIEW_TEST_SUPPORT_H

// Driving the editors of an item view as a user does: a double click opens the cell's editor, a
// return key commits it; and small toolkit images for the editors' tests.

#include <vrexImage.h>
#include <vrexPixelType.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QTest>

#include <functional>

namespace vrex::testing
{
  /** Double-clicks the cell and answers the editor it opened (null when none), cast to T. The
   * view must be shown. */
  template <class T>
  T* OpenEditor(QAbstractItemView* view, const QModelIndex& index)
  {
    const QPoint center = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, center);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, center);
    return qobject_cast<T*>(view->indexWidget(index));
  }

  /** Return in the editor: the delegate commits the data and closes the editor. */
  inline void CommitEditor(QWidget* editor)
  {
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  /** A 3D double image on a copy of the geometry, voxel (x, y, z) = value(x, y, z). */
  inline Image::Pointer MakeVolumeOn(const BaseGeometry* geometry, const unsigned int size[3],
                                     const std::function<double(unsigned int, unsigned int, unsigned int)>& value)
  {
    auto image = Image::New();
    image->Initialize(MakePixelTypeOfPixel<double>(), 3, size);
    if (geometry != nullptr)
    {
      image->SetGeometry(geometry->Clone());
    }
    auto* data = static_cast<double*>(image->GetVolumeData(0)->GetData());
    for (unsigned int z = 0; z < size[2]; ++z)
      for (unsigned int y = 0; y < size[1]; ++y)
        for (unsigned int x = 0; x < size[0]; ++x)
          data[x + size[0] * (y + size[1] * z)] = value(x, y, z);
    return image;
  }
} // namespace vrex::testing

#endif
