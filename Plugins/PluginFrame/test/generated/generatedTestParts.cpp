/*
 * Each part shows one label with its own text, which tells the parts apart; the parent widget owns
 * and deletes the label.
 */
#include "generatedTestParts.h"

#include <QLabel>

namespace vrex::frametest
{
  void GeneratedFirstView::CreateQtPartControl(QWidget* parent)
  {
    new QLabel("first generated view", parent);
  }

  void GeneratedSecondView::CreateQtPartControl(QWidget* parent)
  {
    new QLabel("second generated view", parent);
  }

  void GeneratedEditor::CreateQtPartControl(QWidget* parent)
  {
    new QLabel("generated editor", parent);
  }
}
