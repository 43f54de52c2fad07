#ifndef CTKMODALDIALOGANSWER_H
#define CTKMODALDIALOGANSWER_H

#include <QApplication>
#include <QTimer>

#include <functional>

// Runs answer on the modal dialog of class TDialog as soon as one is open
// (for dialogs that a click opens and runs with exec()).
template <class TDialog>
void AnswerModalDialog(std::function<void(TDialog*)> answer)
{
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    if (auto* dialog = qobject_cast<TDialog*>(QApplication::activeModalWidget()))
    {
      timer->stop();
      timer->deleteLater();
      answer(dialog);
    }
  });
  timer->start();
}

#endif
