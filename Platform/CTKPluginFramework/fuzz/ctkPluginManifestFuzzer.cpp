// Fuzz entry point: the bytes as a plug-in's META-INF/MANIFEST.MF read by the
// framework's manifest reader. A refused text names its line; the headers of
// an accepted one have trimmed keys without a colon, come back unchanged when
// written as "Key: value" lines and read again, and their name lists hold
// trimmed names without commas.

#include "ctkPluginManifest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
  void Require(bool condition)
  {
    if (!condition)
      std::abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
  QHash<QString, QString> headers;
  QString error;
  if (!ctkPluginManifest::parse(text, headers, &error))
  {
    Require(error.startsWith("line "));
    return 0;
  }
  Require(error.isEmpty());

  QByteArray written;
  for (auto it = headers.cbegin(); it != headers.cend(); ++it)
  {
    Require(!it.key().isEmpty() && it.key() == it.key().trimmed() && !it.key().contains(':'));
    written += it.key().toUtf8() + ": " + it.value().toUtf8() + "\n";
    for (const QString& name : ctkPluginManifest::splitNames(it.value()))
      Require(!name.isEmpty() && name == name.trimmed() && !name.contains(','));
  }

  QHash<QString, QString> reread;
  Require(ctkPluginManifest::parse(written, reread, &error));
  Require(reread.size() == headers.size());
  for (auto it = headers.cbegin(); it != headers.cend(); ++it)
    Require(reread.value(it.key()) == it.value().trimmed());
  return 0;
}
