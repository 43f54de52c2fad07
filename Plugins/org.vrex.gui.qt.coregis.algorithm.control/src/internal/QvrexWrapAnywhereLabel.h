#ifndef QVREXWRAPANYWHERELABEL_H
#define QVREXWRAPANYWHERELABEL_H

#include <QLabel>

// A label whose plain text (an algorithm's UID, one long word) wraps
// anywhere to the label's width, so that it is shown whole in a narrow
// dock instead of widening it; rich text is shown as QLabel shows it. GUI
// thread.
class QvrexWrapAnywhereLabel : public QLabel
{
  Q_OBJECT

public:
  explicit QvrexWrapAnywhereLabel(QWidget* parent = nullptr);

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool Wraps() const;
  int Flags() const;
};

#endif
