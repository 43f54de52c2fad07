#ifndef GENERATEDTESTPARTS_H
#define GENERATEDTESTPARTS_H

// The parts of the frame's second test plug-in, whose activator the frame
// generates: two views and an editor.

#include <orvaneQtEditorPart.h>
#include <orvaneQtViewPart.h>

#define GENERATEDTEST_EXPORT __attribute__((visibility("default")))

namespace vrex::frametest
{
  class GENERATEDTEST_EXPORT GeneratedFirstView : public orvane::QtViewPart
  {
    Q_OBJECT

  public:
    void CreateQtPartControl(QWidget* parent) override;
    void SetFocus() override {}
  };

  class GENERATEDTEST_EXPORT GeneratedSecondView : public orvane::QtViewPart
  {
    Q_OBJECT

  public:
    void CreateQtPartControl(QWidget* parent) override;
    void SetFocus() override {}
  };

  class GENERATEDTEST_EXPORT GeneratedEditor : public orvane::QtEditorPart
  {
    Q_OBJECT

  public:
    void CreateQtPartControl(QWidget* parent) override;
    void SetFocus() override {}
  };
}

#endif
