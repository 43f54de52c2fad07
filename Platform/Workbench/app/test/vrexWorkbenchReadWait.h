#ifndef VREXWORKBENCHREADWAIT_H
#define VREXWORKBENCHREADWAIT_H

#include "vrexWorkbenchHost.h"

#include <gtest/gtest.h>

#include <QTest>

#include <optional>

namespace vrex::hosttest
{
// The longest a test waits for a read of the host to end.
inline constexpr int ReadWaitMs = 120000;

// WorkbenchHost::OpenFiles, waited for by handling the events until the
// read has ended (a test fails when it does not end within ReadWaitMs).
inline WorkbenchFileIO::LoadResult OpenAndWait(WorkbenchHost& host, const QStringList& images,
                                               const QStringList& segmentations)
{
  std::optional<WorkbenchFileIO::LoadResult> result;
  host.OpenFiles(images, segmentations, [&result](const WorkbenchFileIO::LoadResult& read) { result = read; });
  const bool ended = QTest::qWaitFor([&result]() { return result.has_value(); }, ReadWaitMs);
  EXPECT_TRUE(ended) << "the read of " << images.join(", ").toStdString() << " did not end";
  return result.value_or(WorkbenchFileIO::LoadResult());
}

inline WorkbenchFileIO::LoadResult OpenAndWait(WorkbenchHost& host, const QStringList& files,
                                               bool asSegmentations = false)
{
  return asSegmentations ? OpenAndWait(host, QStringList(), files) : OpenAndWait(host, files, QStringList());
}

// WorkbenchHost::LoadScene, waited for as OpenAndWait waits; the nodes added.
inline int LoadSceneAndWait(WorkbenchHost& host, const QString& directory)
{
  std::optional<int> added;
  host.LoadScene(directory, [&added](int count) { added = count; });
  const bool ended = QTest::qWaitFor([&added]() { return added.has_value(); }, ReadWaitMs);
  EXPECT_TRUE(ended) << "the read of the scene " << directory.toStdString() << " did not end";
  return added.value_or(-1);
}
// Runs action (File > Open, Load scene) and waits as OpenAndWait waits
// until the host emits ended (FilesLoaded, SceneLoaded), the end of the
// read that the action started.
template <typename Ended, typename Action>
void TriggerAndWait(WorkbenchHost& host, Ended ended, Action action)
{
  bool done = false;
  const QMetaObject::Connection connection = QObject::connect(&host, ended, [&done]() { done = true; });
  action();
  EXPECT_TRUE(QTest::qWaitFor([&done]() { return done; }, ReadWaitMs)) << "the read did not end";
  QObject::disconnect(connection);
}
} // namespace vrex::hosttest

#endif
