#ifndef COREGISPLUGINTESTSUPPORT_H
#define COREGISPLUGINTESTSUPPORT_H

// Reads what a plug-in library embeds, independently of the plug-in
// framework: its manifest lines, the elements of its plugin.xml (with
// QXmlStreamReader), and its Qt plug-in metadata (with qtplugininfo).

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QXmlStreamReader>

#include <map>
#include <vector>

namespace coregistest
{
// "Key: value" lines of ":/<symbolic name>/META-INF/MANIFEST.MF".
inline std::map<QString, QString> ReadManifest(const QString& symbolicName)
{
  QFile file(":/" + symbolicName + "/META-INF/MANIFEST.MF");
  std::map<QString, QString> headers;
  if (!file.open(QIODevice::ReadOnly))
    return headers;
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
  {
    const int colon = line.indexOf(": ");
    if (colon > 0)
      headers[line.left(colon)] = line.mid(colon + 2);
  }
  return headers;
}

using Attributes = std::map<QString, QString>;

// The attributes of every element named tag inside the extensions of that
// point in ":/<symbolic name>/plugin.xml"; error holds the parser's complaint.
inline std::vector<Attributes> ReadContributions(const QString& symbolicName, const QString& point, const QString& tag,
                                                 QString* error = nullptr)
{
  QFile file(":/" + symbolicName + "/plugin.xml");
  std::vector<Attributes> elements;
  if (!file.open(QIODevice::ReadOnly))
  {
    if (error)
      *error = "no plugin.xml";
    return elements;
  }
  QXmlStreamReader xml(&file);
  QString currentPoint;
  while (!xml.atEnd())
  {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("extension"))
      currentPoint = xml.attributes().value("point").toString();
    else if (xml.isStartElement() && xml.name() == tag && currentPoint == point)
    {
      Attributes attributes;
      for (const QXmlStreamAttribute& attribute : xml.attributes())
        attributes[attribute.name().toString()] = attribute.value().toString();
      elements.push_back(attributes);
    }
  }
  if (error)
    *error = xml.hasError() ? xml.errorString() : QString();
  return elements;
}

// The metadata qtplugininfo reads from the library (IID, className, ...).
inline QJsonObject ReadQtPluginMetaData(const QString& library)
{
  QProcess process;
  process.start("qtplugininfo", { "--full-json", QFileInfo(library).absoluteFilePath() });
  if (!process.waitForFinished(30000))
    return QJsonObject();
  // The JSON object comes first; a complaint about the (absent) user data may follow.
  const QByteArray output = process.readAllStandardOutput();
  return QJsonDocument::fromJson(output.left(output.lastIndexOf('}') + 1)).object();
}
} // namespace coregistest

#endif
