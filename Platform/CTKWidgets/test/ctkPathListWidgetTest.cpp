// The path list and its buttons on the offscreen platform, over a
// temporary tree with chosen permissions; expectations come from QFileInfo.
#include "ctkPathListButtonsWidget.h"
#include "ctkPathListWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vrexViewTestSupport.h>

#include <functional>

namespace
{
using Paths = QStringList;

// A tree in the test's working directory: a plain and a closed
// directory, a file and a script.
class PathListTree : public ::testing::Test
{
protected:
  // Builds the tree under relative paths. mkpath also succeeds on directories that exist and
  // WriteOnly truncates the files, so a tree left by an earlier test is reused.
  void SetUp() override
  {
    QDir here;
    ASSERT_TRUE(here.mkpath("tree/open"));
    ASSERT_TRUE(here.mkpath("tree/closed"));
    // Without the execute bit the directory still exists and is readable, but an ordinary user
    // cannot enter it.
    ASSERT_TRUE(QFile::setPermissions("tree/closed", QFile::ReadOwner | QFile::WriteOwner));
    QFile file("tree/data.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
    file.close();
    QFile script("tree/run.sh");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n");
    script.close();
    ASSERT_TRUE(QFile::setPermissions("tree/run.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

  // Gives the execute bit back so that the directory can be entered again; the tree itself stays
  // on disk.
  void TearDown() override { QFile::setPermissions("tree/closed", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
};

// The expected verdict, taken from QFileInfo. A flag that is not set passes its clause, so None
// accepts even a missing path, while Exists, Readable and Executable together refuse tree/closed
// for an ordinary user.
bool Fulfils(const QString& path, int options)
{
  const QFileInfo info(path);
  return (!(options & ctkPathListWidget::Exists) || info.exists()) &&
         (!(options & ctkPathListWidget::Readable) || info.isReadable()) &&
         (!(options & ctkPathListWidget::Writable) || info.isWritable()) &&
         (!(options & ctkPathListWidget::Executable) || info.isExecutable());
}

TEST_F(PathListTree, DirectoriesAreAcceptedAsQFileInfoJudgesThem)
{
  const int existsReadableExecutable = ctkPathListWidget::Exists | ctkPathListWidget::Readable | ctkPathListWidget::Executable;
  // Pins the combined value of the flags, so that renumbering them fails here.
  ASSERT_EQ(11, existsReadableExecutable);
  struct Case
  {
    const char* path;
    int options;
  };
  const Case cases[] = {
    { "tree/open", ctkPathListWidget::Exists },       { "tree/missing", ctkPathListWidget::Exists },
    { "tree/missing", ctkPathListWidget::None },      { "tree/open", existsReadableExecutable },
    { "tree/closed", existsReadableExecutable },      { "tree/closed", ctkPathListWidget::Exists },
    { "tree/open", ctkPathListWidget::Writable },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.path) + " options " + std::to_string(c.options));
    ctkPathListWidget list;
    list.setMode(ctkPathListWidget::DirectoriesOnly);
    list.setDirectoryOptions(c.options);
    // Attached after the mode and options are set, so that it counts only what addPath emits.
    QSignalSpy spy(&list, &ctkPathListWidget::pathsChanged);
    // Computed at run time instead of being listed in the table, because the verdict on
    // tree/closed depends on the user who runs the test.
    const bool expected = Fulfils(c.path, c.options);
    EXPECT_EQ(expected, list.addPath(c.path));
    EXPECT_EQ(expected ? 1 : 0, spy.count());
    EXPECT_EQ(expected ? Paths{ c.path } : Paths{}, list.directories());
  }
  // As root every directory is executable, so check the closed one's
  // refusal where QFileInfo says so.
  if (!QFileInfo("tree/closed").isExecutable())
  {
    ctkPathListWidget list;
    list.setMode(ctkPathListWidget::DirectoriesOnly);
    list.setDirectoryOptions(existsReadableExecutable);
    EXPECT_FALSE(list.addPath("tree/closed"));
  }
}

TEST_F(PathListTree, ModeSelectsTheKinds)
{
  struct Case
  {
    int mode;
    Paths files;
    Paths directories;
  };
  const Case cases[] = {
    { ctkPathListWidget::FilesOnly, { "tree/data.txt" }, {} },
    { ctkPathListWidget::DirectoriesOnly, {}, { "tree/open" } },
    { ctkPathListWidget::Any, { "tree/data.txt" }, { "tree/open" } },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mode);
    ctkPathListWidget list;
    list.setMode(c.mode);
    list.setFileOptions(ctkPathListWidget::Exists);
    list.setDirectoryOptions(ctkPathListWidget::Exists);
    // Every case offers the same file and directory, so the mode alone decides which of them is
    // kept.
    list.addPaths({ "tree/data.txt", "tree/open" });
    EXPECT_EQ(c.files, list.files());
    EXPECT_EQ(c.directories, list.directories());
    // In the Any case this also pins the order: tree/data.txt comes before tree/open.
    EXPECT_EQ(c.files + c.directories, list.paths());
  }
}

TEST_F(PathListTree, ChangesAreAnnouncedOnce)
{
  ctkPathListWidget list;
  list.setFileOptions(ctkPathListWidget::Exists);
  list.setDirectoryOptions(ctkPathListWidget::Exists);
  QSignalSpy spy(&list, &ctkPathListWidget::pathsChanged);
  // Returns the latest signal as a pair, added paths first and removed paths second. It needs at
  // least one recorded signal, hence the ASSERT on the count before each use.
  const auto last = [&spy] {
    return std::make_pair(spy.last().at(0).toStringList(), spy.last().at(1).toStringList());
  };

  // The missing path is dropped without failing the batch, and the two accepted ones share a
  // single signal.
  EXPECT_EQ(Paths({ "tree/data.txt", "tree/open" }), list.addPaths({ "tree/data.txt", "tree/missing", "tree/open" }));
  ASSERT_EQ(1, spy.count());
  EXPECT_EQ(std::make_pair(Paths({ "tree/data.txt", "tree/open" }), Paths()), last());
  // Listed already, also in another spelling.
  EXPECT_FALSE(list.addPath("tree/../tree/open"));
  EXPECT_EQ(1, spy.count());

  // An edit counts as one change: the new path is reported as added and the old one as removed in
  // the same signal.
  EXPECT_TRUE(list.editPath("tree/data.txt", "tree/run.sh"));
  ASSERT_EQ(2, spy.count());
  EXPECT_EQ(std::make_pair(Paths({ "tree/run.sh" }), Paths({ "tree/data.txt" })), last());
  // A refused edit must leave the old entry in place; the later check of files() still finds
  // tree/run.sh.
  EXPECT_FALSE(list.editPath("tree/run.sh", "tree/missing"));
  EXPECT_EQ(2, spy.count());

  // Passing true asks for absolute paths. value(0) yields an empty string on an empty list, so a
  // failure is reported and not a crash.
  EXPECT_EQ(QDir::cleanPath(QDir::current().absoluteFilePath("tree/open")), list.directories(true).value(0));
  // Replaces the directories only, so tree/run.sh stays listed. The closed directory is accepted
  // because only Exists is asked for here.
  list.setDirectories({ "tree/closed" });
  ASSERT_EQ(3, spy.count());
  EXPECT_EQ(std::make_pair(Paths({ "tree/closed" }), Paths({ "tree/open" })), last());
  EXPECT_EQ(Paths({ "tree/run.sh" }), list.files());

  list.clear();
  ASSERT_EQ(4, spy.count());
  EXPECT_EQ(0, list.count());
  // Clearing a list that is already empty must not emit, so the count stays at 4.
  list.clear();
  EXPECT_EQ(4, spy.count());
  EXPECT_EQ(Qt::ElideMiddle, list.textElideMode());
}

TEST_F(PathListTree, ButtonsAddADirectoryThroughTheDialog)
{
  ctkPathListWidget list;
  list.setMode(ctkPathListWidget::DirectoriesOnly);
  list.setDirectoryOptions(ctkPathListWidget::Exists | ctkPathListWidget::Readable);
  ctkPathListButtonsWidget buttons;
  buttons.init(&list);
  buttons.setOrientation(Qt::Vertical);
  buttons.setButtonsAutoRaise(true);
  EXPECT_TRUE(buttons.isButtonsAutoRaise());
  EXPECT_EQ(Qt::Vertical, buttons.orientation());
  // isVisible() is true only once the parent widget is shown, so the checks below need this call.
  buttons.show();
  EXPECT_FALSE(buttons.buttonAddFiles()->isVisible());
  EXPECT_TRUE(buttons.buttonAddDirectory()->isVisible());
  // Nothing is selected yet, so there is nothing to remove.
  EXPECT_FALSE(buttons.buttonRemovePaths()->isEnabled());

  const QString directory = QDir::current().absoluteFilePath("tree/open");
  QSignalSpy spy(&list, &ctkPathListWidget::pathsChanged);
  // Registered before the click, because the checks right after it expect the dialog to be
  // answered already.
  vrex::testing::WhenModal<QFileDialog>([directory](QFileDialog* dialog) {
    EXPECT_EQ(QFileDialog::Directory, dialog->fileMode());
    // Accepting a directory dialog in the directory itself, with nothing
    // typed, chooses that directory (a selection made with selectFile may
    // not have reached the dialog's model yet).
    dialog->setDirectory(directory);
    // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
    // through the base still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
  });
  QTest::mouseClick(buttons.buttonAddDirectory(), Qt::LeftButton);
  ASSERT_EQ(1, spy.count());
  // The path comes back absolute even with false, because the dialog handed it over in that form.
  EXPECT_EQ(Paths({ directory }), list.directories(false));

  // A cancelled dialog adds nothing.
  vrex::testing::WhenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
  QTest::mouseClick(buttons.buttonAddDirectory(), Qt::LeftButton);
  EXPECT_EQ(1, spy.count());

  // The remove button follows the list's selection, and a click on a disabled button would do
  // nothing.
  list.selectAll();
  EXPECT_TRUE(buttons.buttonRemovePaths()->isEnabled());
  QTest::mouseClick(buttons.buttonRemovePaths(), Qt::LeftButton);
  // The second signal is the removal; the cancelled dialog left the count at 1.
  EXPECT_EQ(2, spy.count());
  EXPECT_EQ(0, list.count());
}
} // namespace
