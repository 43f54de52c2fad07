#ifndef QVREXWRAPPINGCHECKBOX_H
#define QVREXWRAPPINGCHECKBOX_H

#include <QCheckBox>

// A check box whose text wraps at word boundaries to its width, so that a
// long text does not widen a narrow dock; a click anywhere on it toggles it.
// GUI thread.
class QvrexWrappingCheckBox : public QCheckBox
{
  Q_OBJECT

public:
  explicit QvrexWrappingCheckBox(QWidget* parent = nullptr);

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool hitButton(const QPoint& position) const override;

private:
  // The indicator's width with the gap before the text.
  int IndicatorWidth() const;
};

#endif
