#ifndef CTKTESTPLUGINA_H
#define CTKTESTPLUGINA_H

#include <QObject>

// Exported by plug-in A and used by B, which links A's library.
class __attribute__((visibility("default"))) ctkTestGreeter : public QObject
{
  Q_OBJECT
public:
  QString Greet(const QString& name) const;
};

#endif
