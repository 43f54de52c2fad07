/*
 * Checks how manifest text becomes a table of headers and how a requirement list is split into
 * names. The parse cases cover both line endings, a blank line between headers, trimmed values and
 * joined continuation lines. Refused texts must also name the offending line in the error.
 */
#include "ctkPluginManifest.h"

#include <gtest/gtest.h>

TEST(ctkPluginManifest, ParsesHeadersWithContinuationLines)
{
  const QByteArray text = "Plugin-SymbolicName: org.vrex.x\r\n"
                          "Plugin-Name:   The X view  \n"
                          "\n"
                          "Require-Plugin: org.vrex.a,\n"
                          " org.vrex.b\n"
                          "Plugin-ContactAddress: http://example.org:8080/x\n";
  QHash<QString, QString> headers;
  QString error;
  ASSERT_TRUE(ctkPluginManifest::parse(text, headers, &error)) << error.toStdString();
  EXPECT_EQ(headers.size(), 4);
  EXPECT_EQ(headers.value("Plugin-SymbolicName"), "org.vrex.x");
  EXPECT_EQ(headers.value("Plugin-Name"), "The X view");
  // The continuation line loses its leading blank and is joined without a separator, so the comma
  // at the end of the first line is what keeps the two names apart.
  EXPECT_EQ(headers.value("Require-Plugin"), "org.vrex.a,org.vrex.b");
  // The first colon divides name from value; later colons belong to the value.
  EXPECT_EQ(headers.value("Plugin-ContactAddress"), "http://example.org:8080/x");
}

TEST(ctkPluginManifest, RefusesLinesThatAreNoHeaders)
{
  struct Case
  {
    const char* text;
    const char* lineTag;
  };
  // Lines count from 1. The second text fails at once because a continuation needs a header before
  // it.
  const Case cases[] = {{"Plugin-Name: x\nno colon here\n", "line 2"},
                        {" continuation first\n", "line 1"},
                        {"A: 1\n: no key\n", "line 2"}};
  for (const Case& c : cases)
  {
    QHash<QString, QString> headers;
    QString error;
    EXPECT_FALSE(ctkPluginManifest::parse(c.text, headers, &error)) << c.text;
    EXPECT_TRUE(error.contains(c.lineTag)) << error.toStdString();
  }
}

TEST(ctkPluginManifest, SplitsRequirementLists)
{
  struct Case
  {
    const char* value;
    QStringList names;
  };
  const Case cases[] = {{"", {}},
                        {"org.a", {"org.a"}},
                        {" org.a , org.b,org.c ", {"org.a", "org.b", "org.c"}},
                        {"org.a,, ,org.b,", {"org.a", "org.b"}}};
  for (const Case& c : cases)
    EXPECT_EQ(ctkPluginManifest::splitNames(c.value), c.names) << c.value;
}
