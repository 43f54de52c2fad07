#ifndef VREXSTOREDPREFERENCE_H
#define VREXSTOREDPREFERENCE_H

// The value of one entry of a preferences file as the workbench writes it,
// read with Qt's XML reader. Header only; Qt Core.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace vrex::hosttest
{
// The entry key of the node nodeName ("a/b" for nested nodes, empty for the
// root); "<no file>", "<absent>" or "<malformed>" when there is none.
inline QString StoredPreference(const QString& file, const QString& nodeName, const QString& key)
{
  QFile input(file);
  if (!input.open(QIODevice::ReadOnly))
    return "<no file>";
  QXmlStreamReader reader(&input);
  QStringList nodes;
  while (!reader.atEnd())
  {
    reader.readNext();
    if (reader.isStartElement() && reader.name() == QLatin1String("node"))
      nodes.append(reader.attributes().value("name").toString());
    else if (reader.isEndElement() && reader.name() == QLatin1String("node"))
      nodes.removeLast();
    else if (reader.isStartElement() && reader.name() == QLatin1String("entry") && nodes.join('/') == nodeName &&
             reader.attributes().value("key") == key)
      return reader.attributes().value("value").toString();
  }
  return reader.hasError() ? "<malformed>" : "<absent>";
}
// An entry of the workbench's state (open views, perspectives and their
// layouts), kept base64-encoded in the node "org.orvane.ui.workbench",
// decoded; empty when there is none.
inline QString StoredWorkbenchState(const QString& file, const QString& key)
{
  const QString stored = StoredPreference(file, "org.orvane.ui.workbench", key);
  return stored.startsWith('<') ? QString() : QString::fromUtf8(QByteArray::fromBase64(stored.toLatin1()));
}
} // namespace vrex::hosttest

#endif
