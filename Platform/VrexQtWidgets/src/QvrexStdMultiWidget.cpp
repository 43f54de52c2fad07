/*
 * Shows four render windows, three slice views and one 3D view, in a two by two grid with a level
 * window control beside them. The constructor builds just the grid and the control;
 * InitializeMultiWidget creates the windows if there are none yet and then fits the views, so a
 * later call only fits them again.
 */
#include "QvrexStdMultiWidget.h"

#include "QvrexLevelWindowWidget.h"
#include "vrexQtRendering.h"

#include <QGridLayout>

QvrexStdMultiWidget::QvrexStdMultiWidget(QWidget* parent, Qt::WindowFlags flags, const QString& name)
  : QvrexAbstractMultiWidget(parent, flags, name)
{
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  m_LevelWindowWidget = new QvrexLevelWindowWidget(this);
  // Row 0, column 2, spanning two rows and one column. Column 2 gets no stretch, so spare width
  // goes to the two window columns.
  layout->addWidget(m_LevelWindowWidget, 0, 2, 2, 1);
  layout->setColumnStretch(0, 1);
  layout->setColumnStretch(1, 1);
}

void QvrexStdMultiWidget::SetDataStorage(vrex::DataStorage* storage)
{
  QvrexAbstractMultiWidget::SetDataStorage(storage);
  m_LevelWindowWidget->SetDataStorage(storage);
}

QvrexStdMultiWidget::~QvrexStdMultiWidget() = default;

void QvrexStdMultiWidget::InitializeMultiWidget()
{
  if (GetNumberOfRenderWindows() == 0)
  {
    struct Place
    {
      const char* id;
      QvrexRenderWindow::LayoutIndex direction;
      int row, column;
    };
    const Place places[] = { { "axial", QvrexRenderWindow::Axial, 0, 0 },
                           { "sagittal", QvrexRenderWindow::Sagittal, 0, 1 },
                           { "coronal", QvrexRenderWindow::Coronal, 1, 0 },
                           { "3d", QvrexRenderWindow::ThreeD, 1, 1 } };
    // The cast relies on the constructor having set a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(layout());
    for (const Place& slot : places)
    {
      const QString id = QString::fromLatin1(slot.id);
      auto* window = new QvrexRenderWindow(this, GetName() + "." + id, slot.direction);
      AddRenderWindow(id, window);
      grid->addWidget(window, slot.row, slot.column);
    }
    Q_EMIT LayoutChanged();
  }
  vrex::qt::InitializeViews(GetDataStorage());
}
