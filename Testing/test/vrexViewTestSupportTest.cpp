/*
 * Tests the helpers for view tests: answering modal widgets, finding forms and their children,
 * waiting while events are handled, and recognising red bold log lines. WhenModal has to be
 * installed before the widget is opened, because the opening call blocks until the widget closes.
 * Each ModalCase does both and checks the result; WhenModalTable then makes sure that nothing
 * stays open. Expected failures of the helpers are caught with EXPECT_NONFATAL_FAILURE, so they do
 * not fail the test itself.
 */
#include "vrexViewTestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace vrex::testing;

// One way a modal widget is met: the scenario installs the answer, opens
// the widget as a user's click would, and checks what the caller got back.
struct ModalCase
{
  const char* name;
  std::function<void()> scenario;
};

// The case by its name in the test listing.
void PrintTo(const ModalCase& c, std::ostream* os) { *os << c.name; }

class WhenModalTable : public ::testing::TestWithParam<ModalCase>
{
};

TEST_P(WhenModalTable, AnswersOrFailsWithoutHanging)
{
  // A fatal assertion inside the scenario leaves just the function it stands in, so the checks
  // below still run.
  GetParam().scenario();
  // Nothing the scenario opened stays up.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // An open QMenu is a popup and not a modal widget, so it needs a check of its own.
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

const ModalCase ModalCases[] = {
  { "FileDialogGivenAName",
    []
    {
      WhenModal<QFileDialog>(
        [](QFileDialog* dialog)
        {
          // Typed into the name field as a user does (a focused field keeps
          // its text against selectFile).
          auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
          ASSERT_NE(name, nullptr);
          name->setText("chosen.txt");
          // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
          // the file dialog's own version still runs.
          static_cast<QDialog*>(dialog)->accept();
        });
      // DontUseNativeDialog makes Qt build the dialog from widgets; a native dialog would not
      // offer the name field that the answer looks up.
      const QString chosen = QFileDialog::getSaveFileName(nullptr, "Save", QDir::currentPath(), QString(), nullptr,
                                                          QFileDialog::DontUseNativeDialog);
      EXPECT_EQ(chosen, QDir::current().filePath("chosen.txt"));
    } },
  { "MessageBoxAnswered",
    []
    {
      QString question;
      WhenModal<QMessageBox>(
        [&question](QMessageBox* box)
        {
          // The text is copied before the click, because the box belongs to QMessageBox::question
          // and is gone when that returns.
          question = box->text();
          box->button(QMessageBox::No)->click();
        });
      const auto answer = QMessageBox::question(nullptr, "Replace", "Replace the file?");
      EXPECT_EQ(answer, QMessageBox::No);
      EXPECT_EQ(question, "Replace the file?");
    } },
  { "MenuActionTriggered",
    []
    {
      QMenu menu;
      menu.addAction("First");
      QAction* second = menu.addAction("Second");
      QSignalSpy triggered(second, &QAction::triggered);
      // actionGeometry is in the menu's own coordinates, so the click goes to the menu at the
      // centre of the second entry.
      WhenModal<QMenu>(
        [second](QMenu* shown)
        { QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, shown->actionGeometry(second).center()); });
      // exec returns the triggered action, or null when the menu is dismissed without a choice.
      EXPECT_EQ(menu.exec(QPoint(50, 50)), second);
      EXPECT_EQ(triggered.count(), 1);
    } },
  { "WrongDialogClosedWithAFailure",
    []
    {
      bool ran = false;
      // Declared outside the macro's statement, so its visibility can still be checked afterwards.
      QMessageBox box(QMessageBox::Question, "Replace", "Replace the file?", QMessageBox::Yes | QMessageBox::No);
      // The macro wants exactly one failure with this text, so closing the wrong dialog must not
      // report a second one.
      EXPECT_NONFATAL_FAILURE(
        {
          WhenModal<QFileDialog>([&ran](QFileDialog*) { ran = true; }, 300);
          // Returns only because the watcher rejects the message box.
          box.exec();
        },
        "no modal QFileDialog showed up within 300 ms; closed the QMessageBox");
      EXPECT_FALSE(ran);
      EXPECT_FALSE(box.isVisible());
    } },
  { "NothingShowsUp",
    []
    {
      bool ran = false;
      // The wait of 600 ms outlasts the limit of 200 ms, so the failure is reported inside this
      // statement, where the macro can catch it.
      EXPECT_NONFATAL_FAILURE(
        {
          WhenModal<QMessageBox>([&ran](QMessageBox*) { ran = true; }, 200);
          QTest::qWait(600);
        },
        "no modal QMessageBox showed up within 200 ms");
      EXPECT_FALSE(ran);
    } },
};

INSTANTIATE_TEST_SUITE_P(ViewTestSupport, WhenModalTable, ::testing::ValuesIn(ModalCases),
                         [](const ::testing::TestParamInfo<ModalCase>& info) { return std::string(info.param.name); });

TEST(ViewTestSupport, FormLookUpPrefersTheShownFormAndNamesWhatIsMissing)
{
  // Two forms share one name and the hidden one is created first, so a look-up that took the first
  // match could return the wrong form.
  QWidget hidden;
  hidden.setObjectName("Form");
  auto* hiddenLabel = new QLabel("hidden", &hidden);
  hiddenLabel->setObjectName("label");
  QWidget shown;
  shown.setObjectName("Form");
  auto* shownLabel = new QLabel("shown", &shown);
  shownLabel->setObjectName("label");
  shown.show();

  EXPECT_EQ(FindForm("Form"), &shown);
  EXPECT_EQ(FormChild<QLabel>(FindForm("Form"), "label"), shownLabel);
  EXPECT_EQ(FormChild<QLabel>(QString("Form"), "label"), shownLabel);
  // An unknown form gives null without a test failure, unlike the FormChild calls below.
  EXPECT_EQ(FindForm("NoSuchForm"), nullptr);
  // Only the hidden form has the button: every form of the name is searched.
  auto* button = new QPushButton(&hidden);
  button->setObjectName("button");
  EXPECT_EQ(FindInForms<QPushButton>("Form", "button"), button);
  // FormChild stays within the form it is given, so the hidden form's button does not count; the
  // message names the child, its class and the form.
  EXPECT_NONFATAL_FAILURE(FormChild<QPushButton>(&shown, "button"), "button (a QPushButton) in Form");
  EXPECT_NONFATAL_FAILURE(FormChild<QLabel>(QString("NoSuchForm"), "label"), "label (a QLabel) in NoSuchForm");
}

TEST(ViewTestSupport, SpinningHandlesEventsUntilTheConditionOrTheTimeout)
{
  bool fired = false;
  // The timer fires only while events are handled, so a wait that merely slept would run into its
  // timeout.
  QTimer::singleShot(50, [&fired] { fired = true; });
  EXPECT_TRUE(SpinUntil([&fired] { return fired; }, 10000));
  EXPECT_FALSE(SpinUntil([] { return false; }, 100));

  std::atomic<bool> release{ false };
  // Keeps one pool thread busy until release is set, so the first wait below has to time out.
  QThreadPool::globalInstance()->start(
    [&release]
    {
      while (!release)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  EXPECT_FALSE(SpinUntilPoolIdle(100));
  release = true;
  // The worker refers to the local release, so this wait also lets it finish before the variable
  // goes away.
  EXPECT_TRUE(SpinUntilPoolIdle(10000));
}

TEST(ViewTestSupport, RedBoldLinesOfARichTextLog)
{
  QTextEdit log;
  log.append("<b><font color='red'>Registration failed</font></b>");
  log.append("<b>Registration started</b>");
  log.append("<font color='red'>Plain red</font>");
  // The query has two spaces where the log has one, so differences in spacing must not matter. The
  // next two lines are bold without red and red without bold, and neither may match.
  EXPECT_TRUE(IsRedBoldLine(&log, "Registration  failed"));
  EXPECT_FALSE(IsRedBoldLine(&log, "Registration started"));
  EXPECT_FALSE(IsRedBoldLine(&log, "Plain red"));
  EXPECT_FALSE(IsRedBoldLine(&log, "Not in the log"));
}
} // namespace
