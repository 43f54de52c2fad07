/*
 * Lets a test see which texts pass through Qt translation: while an instance lives, texts of its
 * context come back in brackets, so "Stop" turns into "[Stop]".
 */
#ifndef QVREX_TRANSLATION_TEST_SUPPORT_H
#define QVREX_TRANSLATION_TEST_SUPPORT_H

#include <QCoreApplication>
#include <QTranslator>

namespace vrex_test
{
  /** Installed for its lifetime: translates every text of one context into "[" + text + "]". */
  class BracketTranslator : public QTranslator
  {
  public:
    explicit BracketTranslator(const char* context) : m_Context(context) { QCoreApplication::installTranslator(this); }
    ~BracketTranslator() override { QCoreApplication::removeTranslator(this); }

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override
    {
      if (m_Context != context || sourceText == nullptr || *sourceText == '\0')
      {
        /* A null string means no translation found, so Qt goes on to other translators or the
           source text. */
        return QString();
      }
      return "[" + QString::fromUtf8(sourceText) + "]";
    }

  private:
    QByteArray m_Context;
  };
}

#endif
