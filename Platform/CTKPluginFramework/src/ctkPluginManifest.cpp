/*
 * Reads manifest text line by line into a header table, remembering the last key so that a
 * continuation line can extend its value, and splits comma-separated name lists.
 */
#include "ctkPluginManifest.h"

#include <QList>

bool ctkPluginManifest::parse(const QByteArray& text, QHash<QString, QString>& headers, QString* error)
{
  headers.clear();
  QString lastKey;
  const QList<QByteArray> lines = text.split('\n');
  for (int i = 0; i < lines.size(); ++i)
  {
    QString line = QString::fromUtf8(lines[i]);
    if (line.endsWith('\r'))
    {
      line.chop(1);
    }
    if (line.trimmed().isEmpty())
    {
      continue;
    }
    if (line.startsWith(' ') || line.startsWith('\t'))
    {
      if (lastKey.isEmpty())
      {
        if (error)
          *error = QString("line %1: continuation without a header").arg(i + 1);
        return false;
      }
      // Drops one blank and keeps the rest, so the value "a," continued by " b" becomes "a,b".
      headers[lastKey] += line.mid(1);
      continue;
    }
    const int colon = line.indexOf(':');
    const QString key = colon < 0 ? QString() : line.left(colon).trimmed();
    if (key.isEmpty())
    {
      if (error)
        *error = QString("line %1: not a 'Key: value' header: %2").arg(i + 1).arg(line);
      return false;
    }
    // The first colon separates key and value, so a value may contain further colons; a repeated
    // key replaces the earlier value.
    headers.insert(key, line.mid(colon + 1).trimmed());
    lastKey = key;
  }
  return true;
}

QStringList ctkPluginManifest::splitNames(const QString& value)
{
  QStringList names;
  for (const QString& item : value.split(','))
  {
    const QString name = item.trimmed();
    if (!name.isEmpty())
    {
      names.append(name);
    }
  }
  return names;
}
