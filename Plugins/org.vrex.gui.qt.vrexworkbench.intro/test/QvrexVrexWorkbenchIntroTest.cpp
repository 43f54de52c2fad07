// The welcome page under Xvfb (Qt WebEngine needs a display): its links
// driven straight through the page's navigation rules, the page in the
// workbench harness (tips, preference page, a clicked link, colours, the
// "showIntro" preference, closing), and the real workbench program.
#include "QvrexVrexWorkbenchIntroPart.h"
#include "QvrexWebEnginePage.h"

#include <vrexPythonTestSupport.h>
#include <vrexViewTestSupport.h>
#include <vrexWidgetDumpTestSupport.h>
#include <vrexWorkbenchHarness.h>

#include <orvaneIIntroManager.h>
#include <orvaneIPerspectiveDescriptor.h>
#include <orvaneIPerspectiveRegistry.h>
#include <orvaneWorkbenchPreferenceConstants.h>
#include <vrexFakeRenderWindowPart.h>
#include <vrexIPreferences.h>
#include <vrexWorkbenchSetUp.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

namespace
{
using vrex::testing::SpinUntil;

const char* const Product = "org.vrex.gui.qt.extapplication.workbench";
const std::string EditorPerspective = vrex::WorkbenchSetUp::EditorPerspectiveId;
const std::string DefaultPerspective = vrex::WorkbenchSetUp::DefaultPerspectiveId;
// CountOf looks for exactly these values, with no tolerance, so a change of the page's colours has
// to be made here too. None of the first two is a pure grey (blue differs from red and green),
// which keeps them out of the grey counts further down.
const QRgb Background = qRgb(0x20, 0x20, 0x21);
const QRgb TipsBox = qRgb(0x3f, 0x3f, 0x46);
const QRgb Text = qRgb(0xf1, 0xf1, 0xf1);

// Receives what would go to the desktop's handler of a scheme.
class UrlCatcher : public QObject
{
  Q_OBJECT

public:
  // QDesktopServices finds the handler by the name "Open" at run time, so the method has to stay
  // invokable and keep its name and its one QUrl argument.
  Q_INVOKABLE void Open(const QUrl& url) { urls << url.toString(); }
  QStringList urls;
};

// The result of a script in the page's main world.
QVariant RunScript(QWebEnginePage* page, const QString& script)
{
  QVariant result;
  bool done = false;
  page->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant& value) {
    result = value;
    done = true;
  });
  // runJavaScript only sends the script; the answer comes back through the event loop, so the loop
  // is run here until the callback has set done. A script without an answer within 30 seconds
  // fails the test, and the caller gets an invalid QVariant.
  EXPECT_TRUE(SpinUntil([&done] { return done; }, 30000)) << script.toStdString();
  return result;
}

// The tips box and the tips, as the page's DOM has them.
struct Tips
{
  bool boxShown = false;
  QList<bool> shown;
  // The list has one entry for each tip, in the page's order. With {false, true} the count is 1
  // and the index 1; with no tip shown the count is 0 and the index -1.
  int ShownCount() const { return shown.count(true); }
  int ShownIndex() const { return shown.indexOf(true); }
};

Tips ReadTips(QWebEnginePage* page)
{
  // One script returns box and tips as a single JSON string, so both come from the same moment of
  // the page. The DOM's "hidden" is negated on the way. When the script yields nothing, the object
  // is empty and the result has no box and no tips.
  const QJsonObject state =
    QJsonDocument::fromJson(RunScript(page, "JSON.stringify({box: !document.querySelector('.tips').hidden, "
                                            "tips: Array.from(document.querySelectorAll('.tip')).map(t => !t.hidden)})")
                              .toString()
                              .toUtf8())
      .object();
  Tips tips;
  tips.boxShown = state["box"].toBool();
  for (const QJsonValue& tip : state["tips"].toArray())
    tips.shown << tip.toBool();
  return tips;
}

// The root entries or those of a node of a preferences file, read with
// Python's XML parser.
std::map<std::string, std::string> ReadPreferencesFile(const QString& file, const std::string& node = std::string())
{
  // Only direct children are read: without a node name the entries of the root, else those of the
  // first root-level node whose name equals the argument, without a leading slash. A node that is
  // not there is replaced by an empty element, so the map comes back empty. A file that cannot be
  // parsed ends Python with an error, which the exit code check reports.
  const vrex::testing::ProgramRun run = vrex::testing::RunPython(R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
if sys.argv[2]:
    root = next((n for n in root.findall('node') if n.get('name') == sys.argv[2]), ET.Element('node'))
for e in root.findall('entry'):
    print(e.get('key') + '\t' + e.get('value'))
)",
                                                                  { file.toStdString(), node });
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::map<std::string, std::string> entries;
  std::istringstream lines(run.out);
  // Each line is cut at its first tab: "show tips", a tab and "false" become the key "show tips"
  // with the value "false". Values keep further tabs, but one with a line break would be torn
  // apart.
  for (std::string line; std::getline(lines, line);)
    entries[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
  return entries;
}

// Colour counts of a picture's rectangle.
std::map<QRgb, int> Colours(const QImage& image, const QRect& rect)
{
  std::map<QRgb, int> colours;
  // Clipping keeps pixel() inside the picture. QRect's bottom and right are the last row and
  // column themselves, hence the "<=" in the loops; a null picture or a rectangle beside it gives
  // an empty one, and the map stays empty.
  const QRect inside = rect.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      ++colours[image.pixel(x, y) | 0xff000000u];
  return colours;
}

int CountOf(const std::map<QRgb, int>& colours, QRgb colour)
{
  // The alpha bits are set here as in Colours, so that a colour is found whatever alpha the
  // picture or the caller gave it.
  const auto it = colours.find(colour | 0xff000000u);
  return it == colours.end() ? 0 : it->second;
}

class IntroTest : public ::testing::Test
{
protected:
  void SetUp() override { Start(); }

  // The ASSERT macros return only from this function, which must therefore be void. Called from
  // SetUp, a fatal failure here keeps the test body from running, so the tests may use the harness
  // without asking for null.
  void Start()
  {
    ASSERT_TRUE(directory.isValid());
    vrex::testing::WorkbenchHarness::Options options;
    options.productId = Product;
    // The preferences live in a real file of the temporary directory, so that a test can tell a
    // value that was flushed from one that is only held in memory.
    options.preferencesFile = PreferencesFile();
    harness = std::make_unique<vrex::testing::WorkbenchHarness>(options);
    ASSERT_TRUE(harness->LoadPlugin(INTRO_PLUGIN_FILE)) << harness->Problems().join("\n").toStdString();
    // Every test of the fixture starts from this perspective; several check it before they switch
    // away, as otherwise a link that did nothing could pass.
    harness->GetWorkbench()->ShowPerspective(QString::fromStdString(DefaultPerspective), harness->GetWindow());
  }

  QString PreferencesFile() const { return directory.filePath("preferences.xml"); }
  // The plug-in's own constant has a leading slash. The tests depend on both spellings reaching
  // the same node, since they set the switch here and expect the part to follow it.
  vrex::IPreferences* IntroNode() const { return harness->Preferences()->Node("org.vrex.qt.extapplicationintro"); }

  // The welcome page, opened and loaded (its tips shown when they are on).
  QvrexVrexWorkbenchIntroPart* ShowIntro()
  {
    // The function returns a value, so it cannot use ASSERT; it records the failure and returns
    // null, and the callers stop on that.
    auto* intro = dynamic_cast<QvrexVrexWorkbenchIntroPart*>(harness->ShowIntro().GetPointer());
    EXPECT_NE(intro, nullptr) << harness->Problems().join("\n").toStdString();
    if (!intro)
      return nullptr;
    if (!intro->GetWebView())
    {
      ADD_FAILURE() << "no web view";
      return nullptr;
    }
    // The page loads in the web engine's process: not before the event loop runs.
    QSignalSpy loaded(intro->GetWebView(), &QWebEngineView::loadFinished);
    EXPECT_TRUE(loaded.wait(60000)) << "the page did not load";
    // The part sends its tips script only once the load has finished, and the page runs it some
    // time later, so the end of the load alone does not mean that a tip is visible. With the tips
    // off there is nothing to wait for.
    if (IntroNode()->GetBool("show tips", true))
      EXPECT_TRUE(SpinUntil([&] { return ReadTips(intro->GetWebPage()).boxShown; }, 30000)) << "no tips shown";
    return intro;
  }

  std::string Perspective() const
  {
    const auto perspective = harness->GetPage()->GetPerspective();
    return perspective ? perspective->GetId().toStdString() : std::string();
  }

  // Declared before the harness and so destroyed after it: an intro part that goes down with the
  // harness still writes its preference file, and the directory has to exist until then.
  QTemporaryDir directory;
  std::unique_ptr<vrex::testing::WorkbenchHarness> harness;
};
} // namespace

TEST_F(IntroTest, LinksOpenPerspectivesAndHttpsPagesAndNothingElse)
{
  QvrexVrexWorkbenchIntroPart* intro = ShowIntro();
  ASSERT_NE(intro, nullptr);
  QvrexWebEnginePage* page = intro->GetWebPage();
  ASSERT_EQ(Perspective(), DefaultPerspective);

  UrlCatcher desktop;
  // Each scheme that occurs in the rows gets the catcher as its handler. A link that is wrongly
  // handed to the desktop is then recorded and fails its row instead of starting a program on the
  // test machine.
  const QStringList schemes = { "https", "http", "xhttps-foo", "file", "data", "vrex", "xvrexy" };
  for (const QString& scheme : schemes)
    QDesktopServices::setUrlHandler(scheme, &desktop, "Open");
  // The page is asked for its decision as if a link had been clicked, but nothing is loaded:
  // "true" means only that the view would go on to load the address. Events are processed so that
  // the effects of a perspective change are in place before the checks.
  const auto navigate = [&](const QString& url) {
    const bool accepted = page->acceptNavigationRequest(QUrl(url), QWebEnginePage::NavigationTypeLinkClicked, true);
    harness->ProcessEvents();
    return accepted;
  };

  // No editor on the storage yet: the perspective is shown all the same.
  EXPECT_FALSE(navigate(QString::fromStdString("vrex://perspectives/" + EditorPerspective)));
  EXPECT_EQ(Perspective(), EditorPerspective);
  harness->GetWorkbench()->ShowPerspective(QString::fromStdString(DefaultPerspective), harness->GetWindow());

  // The storage's display editor behind another editor.
  vrex::testing::FakeRenderWindowPart* display = harness->OpenFakeRenderWindowPart();
  ASSERT_NE(display, nullptr);
  ASSERT_NE(harness->OpenFakeRenderWindowPart("other"), nullptr);
  harness->SetActiveRenderWindowPart(harness->OpenFakeRenderWindowPart("other"));
  const orvane::IWorkbenchPart::Pointer other = harness->GetPage()->GetActivePart();
  // The display must not be the active part at the start, or the rows that expect it to come to
  // the front would prove nothing.
  ASSERT_NE(other.GetPointer(), dynamic_cast<orvane::IWorkbenchPart*>(display));

  // The rows build on each other: each begins with the perspective and the active part the row
  // before has left. The first four change nothing, by an empty path, an empty id, an unknown id
  // and a foreign host. The fifth is the first to switch and to activate the display, which then
  // stays active to the end. In the seventh, "/%20id%20/" is decoded to "/ id /", loses its
  // slashes and is trimmed to "id".
  const struct
  {
    QString url;
    bool accepted;
    std::string perspectiveAfter;
    bool displayActive;
    QStringList toDesktop;
  } rows[] = {
    { "vrex://perspectives", false, DefaultPerspective, false, {} },
    { "vrex://perspectives/", false, DefaultPerspective, false, {} },
    { "vrex://perspectives/no.such.perspective", false, DefaultPerspective, false, {} },
    { QString::fromStdString("vrex://other/" + EditorPerspective), false, DefaultPerspective, false, {} },
    { QString::fromStdString("xvrexy://perspectives/" + EditorPerspective), false, EditorPerspective, true, {} },
    { QString::fromStdString("vrex://perspectives/" + EditorPerspective), false, EditorPerspective, true, {} },
    { QString::fromStdString("vrex://perspectives/%20" + DefaultPerspective + "%20/"), false, DefaultPerspective, true, {} },
    { "https://coregis.invalid/manual", false, DefaultPerspective, true, { "https://coregis.invalid/manual" } },
    { "xhttps-foo:run", false, DefaultPerspective, true, {} },
    { "http://coregis.invalid/", true, DefaultPerspective, true, {} },
    { "file:///etc/hostname", true, DefaultPerspective, true, {} },
    { "data:text/html,<b>page</b>", true, DefaultPerspective, true, {} },
    { "qrc:/org.vrex.gui.qt.welcomescreen/index.html", true, DefaultPerspective, true, {} },
  };
  for (const auto& row : rows)
  {
    desktop.urls.clear();
    EXPECT_EQ(navigate(row.url), row.accepted) << row.url.toStdString();
    EXPECT_EQ(Perspective(), row.perspectiveAfter) << row.url.toStdString();
    // Both sides are brought to IWorkbenchPart before they are compared, because the fake display
    // is held by its own class.
    EXPECT_EQ(harness->GetPage()->GetActivePart().GetPointer() == dynamic_cast<orvane::IWorkbenchPart*>(display),
              row.displayActive)
      << row.url.toStdString();
    EXPECT_EQ(desktop.urls, row.toDesktop) << row.url.toStdString();
    EXPECT_TRUE(harness->GetWorkbench()->GetIntroManager()->GetIntro()) << "the page stays: " << row.url.toStdString();
  }
  // Handlers are kept for the whole process, while the catcher is a local object that ends with
  // this test.
  for (const QString& scheme : schemes)
    QDesktopServices::unsetUrlHandler(scheme);
}

TEST_F(IntroTest, EveryLoadShowsOneTipOrHidesTheTips)
{
  QvrexVrexWorkbenchIntroPart* intro = ShowIntro();
  ASSERT_NE(intro, nullptr);
  QWebEnginePage* page = intro->GetWebPage();
  Tips tips = ReadTips(page);
  EXPECT_TRUE(tips.boxShown);
  // The page has two tips; the "% 2" and the table of random draws below are worked out for that
  // number and change with it.
  ASSERT_EQ(tips.shown.size(), 2);
  EXPECT_EQ(tips.ShownCount(), 1);

  // The next tip, round and round.
  const int first = tips.ShownIndex();
  // Three steps go once past the end: starting from tip 0 the tips shown are 1, 0 and 1.
  for (int step = 1; step <= 3; ++step)
  {
    RunScript(page, "showNextTip()");
    tips = ReadTips(page);
    EXPECT_EQ(tips.ShownCount(), 1);
    EXPECT_EQ(tips.ShownIndex(), (first + step) % 2) << step;
  }
  // A random tip: floor(r * n).
  for (const auto& draw : { std::make_pair(0.0, 0), std::make_pair(0.49, 0), std::make_pair(0.5, 1),
                            std::make_pair(0.999, 1) })
  {
    // Math.random is replaced in the page, which makes the choice predictable. With two tips, 0.49
    // gives floor(0.98) = 0, 0.5 gives floor(1.0) = 1 and 0.999 gives floor(1.998) = 1, so the
    // highest draw still names a tip that exists.
    RunScript(page, QString("Math.random = function () { return %1; }; showRandomTip()").arg(draw.first));
    tips = ReadTips(page);
    EXPECT_EQ(tips.ShownCount(), 1);
    EXPECT_EQ(tips.ShownIndex(), draw.second) << draw.first;
  }

  // Tips off: every load hides them.
  IntroNode()->PutBool("show tips", false);
  for (int load = 0; load < 2; ++load)
  {
    // The box is put up by hand first, so that the state before the load differs from the one
    // expected after it.
    RunScript(page, "showTips()");
    // The spy has to exist before the reload is asked for, or it could miss the signal.
    QSignalSpy loaded(intro->GetWebView(), &QWebEngineView::loadFinished);
    intro->ReloadPage();
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_TRUE(SpinUntil([&] { return !ReadTips(page).boxShown; }, 30000)) << "load " << load;
  }
}

TEST_F(IntroTest, ThePreferencePageStoresTheSwitchAndReloadsThePage)
{
  // Set before the page opens, for two reasons. The first load then hides the tips, and the part's
  // constructor, which flushes all preferences when it stores "showIntro", writes this false to
  // the file. The check after OK relies on finding it there.
  IntroNode()->PutBool("show tips", false);
  QvrexVrexWorkbenchIntroPart* intro = ShowIntro();
  ASSERT_NE(intro, nullptr);
  EXPECT_FALSE(ReadTips(intro->GetWebPage()).boxShown);

  orvane::IQtPreferencePage* page =
    harness->OpenPreferencePage("org.vrex.gui.qt.application.VrexWorkbenchIntroPreferencePage");
  ASSERT_NE(page, nullptr) << harness->Problems().join("\n").toStdString();
  auto* box = vrex::testing::FormChild<QCheckBox>(page->GetQtControl(), "showTipsCheckBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Show tips");
  EXPECT_FALSE(box->isChecked());

  // Cancel: nothing stored, nothing reloaded.
  QSignalSpy loaded(intro->GetWebView(), &QWebEngineView::loadFinished);
  // PerformCancel leaves the form as it is, so the box stays ticked, and the OK further down
  // stores this same tick.
  box->setChecked(true);
  page->PerformCancel();
  // The default given is the opposite of the expected value, here and after OK, so a key that is
  // missing altogether fails the check too.
  EXPECT_FALSE(IntroNode()->GetBool("show tips", true));
  // A reload would come in only through the event loop; the loop gets 300 ms to deliver an
  // unwanted one before the count is taken.
  QTest::qWait(300);
  EXPECT_EQ(loaded.count(), 0);

  // OK: stored (the file still has the old value) and the page reloaded once.
  ASSERT_TRUE(page->PerformOk());
  EXPECT_TRUE(IntroNode()->GetBool("show tips", false));
  EXPECT_EQ(ReadPreferencesFile(PreferencesFile(), "org.vrex.qt.extapplicationintro")["show tips"], "false")
    << "OK does not flush";
  ASSERT_TRUE(loaded.wait(60000));
  EXPECT_TRUE(SpinUntil([&] { return ReadTips(intro->GetWebPage()).boxShown; }, 30000));
  EXPECT_EQ(ReadTips(intro->GetWebPage()).ShownCount(), 1);
  // Time for a second load to show up: OK must reload the page once, and the count below includes
  // every load since the spy was made.
  QTest::qWait(300);
  EXPECT_EQ(loaded.count(), 1);
}

TEST_F(IntroTest, AClickedLinkSwitchesThePerspectiveAndThePageHasItsColours)
{
  QvrexVrexWorkbenchIntroPart* intro = ShowIntro();
  ASSERT_NE(intro, nullptr);
  QWebEngineView* view = intro->GetWebView();

  // The page as the screen shows it, with either tip.
  for (const auto& tip : { std::make_pair(0.0, "mouse navigation"), std::make_pair(0.9, "image contrast") })
  {
    RunScript(intro->GetWebPage(),
              QString("Math.random = function () { return %1; }; showRandomTip()").arg(tip.first));
    QImage shown;
    std::map<QRgb, int> colours;
    // The part of the whole picture that has this colour, from 0 to 1. For an empty picture this
    // is 0 / 0, which is not greater than anything, so the wait below simply goes on.
    const auto share = [&](QRgb colour) { return double(CountOf(colours, colour)) / (shown.width() * shown.height()); };
    // The picture of the tip before would also meet the condition below, so the page gets a moment
    // to draw the new tip before the first grab.
    QTest::qWait(200);
    // The DOM changes before the screen does, so pictures are taken until one shows the page. The
    // last one taken stays in "shown" and "colours" for the checks that follow, also when the time
    // runs out.
    EXPECT_TRUE(SpinUntil(
      [&] {
        shown = vrex::testing::GrabAsShown(view);
        colours = Colours(shown, shown.rect());
        return share(Background) > 0.4 && CountOf(colours, TipsBox) > 0;
      },
      60000))
      << tip.second;
    vrex::testing::SaveScreenshot(shown, QString("welcome-page-%1").arg(tip.first));
    EXPECT_GT(share(Background), 0.4) << tip.second;
    for (const auto& colour : colours)
      EXPECT_LE(colour.second, CountOf(colours, Background)) << "the background is the most frequent colour";
    // The box must cover at least as many pixels as 40 full rows of the view: at a width of 800
    // that is more than 32000.
    EXPECT_GT(CountOf(colours, TipsBox), shown.width() * 40) << "the tips box with " << tip.second;
    EXPECT_GT(CountOf(colours, Text), 200) << "text with " << tip.second;
  }

  // A link put on the page and clicked.
  RunScript(intro->GetWebPage(),
            QString("var a = document.createElement('a'); a.href = 'vrex://perspectives/%1'; a.textContent = 'Editor';"
                    "a.style = 'position:fixed;left:0;top:0;width:200px;height:100px;display:block;z-index:9';"
                    "document.body.appendChild(a); 'added'")
              .arg(QString::fromStdString(EditorPerspective)));
  // Still the perspective from the start, so the change seen after the click can only come from
  // the click.
  ASSERT_EQ(Perspective(), DefaultPerspective);
  // Qt WebEngine takes its input in a child widget that the view names as its focus proxy; a click
  // sent to the view itself would not reach the page. The point (100, 50) is the middle of the 200
  // by 100 link put at the top left corner.
  QWidget* surface = view->focusProxy() ? view->focusProxy() : view;
  QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
  EXPECT_TRUE(SpinUntil([&] { return Perspective() == EditorPerspective; }, 30000));
}

TEST_F(IntroTest, ThePagesOwnPerspectiveLinksOpenTheirPerspectives)
{
  QvrexVrexWorkbenchIntroPart* intro = ShowIntro();
  ASSERT_NE(intro, nullptr);
  // The attributes are read as written in the page, not as resolved addresses. Empty parts are
  // skipped because splitting an empty string would otherwise give one empty link instead of none.
  const QStringList links =
    RunScript(intro->GetWebPage(), "Array.from(document.querySelectorAll('a')).map(a => a.getAttribute('href'))"
                                   ".filter(h => h.startsWith('vrex://perspectives/')).join(' ')")
      .toString()
      .split(' ', Qt::SkipEmptyParts);
  ASSERT_EQ(links.size(), 2) << links.join(' ').toStdString();
  // Each link, clicked on the page, shows its perspective; the page stays.
  for (const std::string& perspective : { EditorPerspective, DefaultPerspective })
  {
    // The editor perspective comes first because the default one is already shown: in this order
    // each click has to change something.
    const QString href = QString::fromStdString("vrex://perspectives/" + perspective);
    ASSERT_TRUE(links.contains(href)) << perspective;
    // The mouse on the link's centre, as a user clicks it (a script's click opens none of these).
    const QStringList centre = RunScript(intro->GetWebPage(),
                                         QString("(function () { var a = Array.from(document.querySelectorAll('a'))"
                                                 ".find(e => e.getAttribute('href') === '%1'); var r = "
                                                 "a.getBoundingClientRect(); return (r.left + r.width / 2) + ' ' + "
                                                 "(r.top + r.height / 2); })()")
                                           .arg(href))
                                 .toString()
                                 .split(' ');
    // When the link is not found the script fails and its result is empty; split, that is one
    // empty part, and the test stops here instead of clicking at (0, 0).
    ASSERT_EQ(centre.size(), 2);
    QWebEngineView* view = intro->GetWebView();
    // The centre is measured in the page's CSS pixels and used as a widget position, which fits as
    // long as the view is not zoomed and the link is scrolled into view.
    QTest::mouseClick(view->focusProxy() ? view->focusProxy() : view, Qt::LeftButton, Qt::NoModifier,
                      QPoint(qRound(centre[0].toDouble()), qRound(centre[1].toDouble())));
    EXPECT_TRUE(SpinUntil([&] { return Perspective() == perspective; }, 30000)) << perspective;
    EXPECT_TRUE(harness->GetWorkbench()->GetIntroManager()->GetIntro()) << perspective;
  }
}

TEST_F(IntroTest, ShowIntroFollowsHowThePageWasClosed)
{
  // Reads the file anew at each call, so the checks see only what was really flushed. A missing
  // key gives an empty string, which equals neither "true" nor "false".
  const auto stored = [this] {
    return ReadPreferencesFile(PreferencesFile())[orvane::WorkbenchPreferenceConstants::SHOW_INTRO];
  };
  QvrexVrexWorkbenchIntroPart* intro = ShowIntro();
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(stored(), "true") << "while the page is open";

  // Closed by hand, in the editor perspective: the perspective stays with its docks hidden.
  harness->GetWorkbench()->ShowPerspective(QString::fromStdString(EditorPerspective), harness->GetWindow());
  // The part stores "false" in its destructor, so the file changes only when the last reference to
  // the part is gone. From here on the plain pointer "intro" must not be used until it is set
  // again.
  ASSERT_TRUE(harness->Close(orvane::IWorkbenchPart::Pointer(intro)));
  harness->ProcessEvents();
  EXPECT_EQ(stored(), "false") << "closed by the user";
  EXPECT_FALSE(harness->GetWorkbench()->GetIntroManager()->GetIntro());
  EXPECT_EQ(Perspective(), EditorPerspective);
  // The part's destructor applies the editor perspective again after a close by hand; a dock still
  // visible here means that this step did not happen or came too early.
  for (QDockWidget* dock : harness->GetPresentation()->GetMainWindow()->findChildren<QDockWidget*>())
    EXPECT_FALSE(dock->isVisible()) << dock->objectName().toStdString();

  // Open when the workbench closes: back at the next start.
  harness->GetWorkbench()->ShowPerspective(QString::fromStdString(DefaultPerspective), harness->GetWindow());
  intro = ShowIntro();
  ASSERT_NE(intro, nullptr);
  // A QPointer turns null when its widget is deleted, which lets the test ask about the view after
  // the part that held it has gone.
  QPointer<QWebEngineView> view = intro->GetWebView();
  // The same destructor runs as for a close by hand, but the workbench now reports that it is
  // closing, so "true" is stored.
  ASSERT_TRUE(harness->CloseWorkbench());
  harness->ProcessEvents();
  EXPECT_EQ(stored(), "true") << "closed with the workbench";
  EXPECT_TRUE(view.isNull()) << "no web view outlives the page";
}

namespace
{
// The workbench program of the build tree (or $VREX_TEST_WORKBENCH, e.g.
// the installed one) without --no-intro, with the head when withHead (which
// brings the display in front of the page).
struct WorkbenchRun
{
  vrex::testing::ProgramRun run;
  QImage shot;
  QRect editorArea;
};

WorkbenchRun RunWorkbench(const QString& directory, const QString& name, const QString& preferences,
                          bool withHead = false)
{
  const QString program = qEnvironmentVariableIsSet("VREX_TEST_WORKBENCH") ? qEnvironmentVariable("VREX_TEST_WORKBENCH")
                                                                           : QString(VREX_WORKBENCH_PROGRAM);
  const QString prefs = directory + "/" + name + "-preferences.xml";
  // Without preferences no file is written, and the program meets a path where nothing exists:
  // that is the fresh start. Each run in a directory therefore needs a name of its own, or it
  // would find the file an earlier run left.
  if (!preferences.isEmpty())
  {
    // The file object ends with this block, which closes it and writes out its buffer before the
    // program is started.
    QFile file(prefs);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(preferences.toUtf8());
  }
  const QString png = directory + "/" + name + ".png";
  WorkbenchRun result;
  std::vector<std::string> arguments = { "--preferences", prefs.toStdString(), "--screenshot", png.toStdString(),
                                         "--quit-after", "30000" };
  if (withHead)
    arguments.push_back("/usr/share/mricron/templates/ch2.nii.gz");
  result.run = vrex::testing::RunProgram(program.toStdString(), arguments);
  result.shot = QImage(png);
  vrex::testing::SaveScreenshot(result.shot, "welcome-workbench-" + name);
  // The program prints where its editor area lies in the screenshot, as x, y, width and height:
  // "(editor area 10 20 800 600)" becomes QRect(10, 20, 800, 600). Both output streams are
  // searched; without the line the rectangle stays null.
  const QRegularExpressionMatch area =
    QRegularExpression("screenshot written to .* \\(editor area (\\d+) (\\d+) (\\d+) (\\d+)\\)")
      .match(QString::fromStdString(result.run.out + result.run.err));
  if (area.hasMatch())
    result.editorArea = QRect(area.captured(1).toInt(), area.captured(2).toInt(), area.captured(3).toInt(),
                              area.captured(4).toInt());
  return result;
}

QString PreferencesText(const QString& body)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences version=\"1\">\n" + body + "</preferences>\n";
}
} // namespace

TEST(IntroInTheWorkbench, GreetsAFreshStartAndFollowsThePreferences)
{
  QTemporaryDir directory;
  ASSERT_TRUE(directory.isValid());

  // A fresh start: the page, with its tips.
  const WorkbenchRun fresh = RunWorkbench(directory.path(), "fresh", QString());
  ASSERT_EQ(fresh.run.exitCode, 0) << fresh.run.out << fresh.run.err;
  ASSERT_FALSE(fresh.shot.isNull());
  ASSERT_GE(fresh.editorArea.width(), 200);
  std::map<QRgb, int> colours = Colours(fresh.shot, fresh.editorArea);
  // The size of the first run's editor area is the measure for the later runs as well, so their
  // windows have to be about as large. For 800 by 600 the page must have more than 192000
  // background pixels, and a display in front must leave fewer than 24000.
  const int area = fresh.editorArea.width() * fresh.editorArea.height();
  EXPECT_GT(CountOf(colours, Background), area * 2 / 5);
  EXPECT_GT(CountOf(colours, Text), 200);
  EXPECT_GT(CountOf(colours, TipsBox), fresh.editorArea.width() * 40);
  // The program ended with the page open, so the page is to greet the user again next time.
  EXPECT_EQ(ReadPreferencesFile(directory.filePath("fresh-preferences.xml"))["showIntro"], "true");

  // Tips off: no tips box.
  const WorkbenchRun noTips = RunWorkbench(
    directory.path(), "no-tips",
    PreferencesText("  <node name=\"org.vrex.qt.extapplicationintro\">\n"
                    "    <entry key=\"show tips\" value=\"false\"/>\n  </node>\n"));
  ASSERT_EQ(noTips.run.exitCode, 0) << noTips.run.out << noTips.run.err;
  colours = Colours(noTips.shot, noTips.editorArea);
  EXPECT_GT(CountOf(colours, Background), area * 2 / 5);
  // Not a single pixel may have the box's colour, so nothing else in the editor area may use it.
  EXPECT_EQ(CountOf(colours, TipsBox), 0);

  // The page closed last time, and a fresh start with a file: the display in front, with the head.
  for (const auto& [name, preferences] :
       { std::make_pair("no-intro", PreferencesText("  <entry key=\"showIntro\" value=\"false\"/>\n")),
         std::make_pair("fresh-with-head", QString()) })
  {
    SCOPED_TRACE(name);
    // The page stays out of sight in both runs for different reasons: in one the preference keeps
    // it closed, in the other the file given at start brings the display before it.
    const WorkbenchRun withHead = RunWorkbench(directory.path(), name, preferences, true);
    ASSERT_EQ(withHead.run.exitCode, 0) << withHead.run.out << withHead.run.err;
    colours = Colours(withHead.shot, withHead.editorArea);
    EXPECT_LT(CountOf(colours, Background), area / 20);
    // Counts different grey values, not pixels: each colour with equal red, green and blue adds
    // one, up to 256. A plain grey surface adds a single one, whereas the shades of an image give
    // many, so more than 100 means that a picture is drawn.
    int greys = 0;
    for (const auto& colour : colours)
      greys += qRed(colour.first) == qGreen(colour.first) && qGreen(colour.first) == qBlue(colour.first);
    EXPECT_GT(greys, 100) << "the head in the display";
  }
}

// The real program with the system's plug-ins and the driver plug-in, whose
// view does the steps of a row as a user would; a screenshot and the widget
// dump of the end.
struct DrivenRun
{
  vrex::testing::ProgramRun run;
  QImage shot;
  QJsonArray widgets;
};

DrivenRun RunDriven(const QString& directory, const QString& name, const QString& steps)
{
  const QString program = qEnvironmentVariableIsSet("VREX_TEST_WORKBENCH") ? qEnvironmentVariable("VREX_TEST_WORKBENCH")
                                                                           : QString(VREX_WORKBENCH_PROGRAM);
  const QString png = directory + "/" + name + ".png";
  const QString json = directory + "/" + name + ".json";
  // The steps travel in the environment, which the started program inherits from this process.
  // They are removed after the run, so that a later program does not carry them out again.
  qputenv("VREX_TEST_DRIVER_STEPS", steps.toUtf8());
  DrivenRun result;
  result.run = vrex::testing::RunProgram(
    program.toStdString(),
    { "--plugin-path", DRIVER_PLUGIN_DIR, "--plugin-path", SYSTEM_PLUGIN_DIR, "--preferences",
      (directory + "/" + name + "-preferences.xml").toStdString(), "/usr/share/mricron/templates/ch2.nii.gz",
      "--open-view", "org.vrex.test.driver.views.driver", "--dump-widgets", json.toStdString(), "--screenshot",
      png.toStdString(), "--quit-after", "60000" });
  qunsetenv("VREX_TEST_DRIVER_STEPS");
  result.shot = QImage(png);
  vrex::testing::SaveScreenshot(result.shot, "welcome-workbench-" + name);
  // The dump is read as the program left it at its end, the same state the screenshot shows, so
  // the checks on widgets and on colours belong together.
  result.widgets = vrex::testing::ReadWidgetDump(json);
  return result;
}

// The welcome page, closed by its tab's close button, comes back from
// Window > Welcome page; its link to the editor perspective, clicked, shows
// that perspective (the data manager goes) and brings the display to the
// front (the head given at start has brought it there first: Window >
// Welcome page brings the page back before the click).
TEST(IntroInTheWorkbench, TheWindowMenuReopensThePageAndItsLinksShowPerspectives)
{
  QTemporaryDir directory;
  ASSERT_TRUE(directory.isValid());
  // The first row ends with the page in front and the default perspective's data manager still
  // there. In the second the link changes the perspective, so both expectations turn round.
  const struct
  {
    const char* name;
    const char* steps;
    bool pageInFront;
    bool dataManagerShown;
  } rows[] = {
    { "reopened", "close-tab Welcome; trigger welcomePage", true, true },
    { "editor-link", "trigger welcomePage; click-link vrex://perspectives/org.vrex.vrexworkbench.perspectives.editor",
      false, false },
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    const DrivenRun driven = RunDriven(directory.path(), row.name, row.steps);
    const std::string output = driven.run.out + driven.run.err;
    ASSERT_EQ(driven.run.exitCode, 0) << output;
    // A failed step is reported in the output and need not change the exit code. The line "driver:
    // done" is asked for as well, because a driver that never ran would report no failure either.
    EXPECT_EQ(QString::fromStdString(output).count(": failed:"), 0) << output;
    EXPECT_NE(output.find("driver: done"), std::string::npos) << output;
    ASSERT_FALSE(driven.shot.isNull());
    ASSERT_FALSE(driven.widgets.isEmpty());

    // The editor area comes from the widget dump here, not from the printed line that RunWorkbench
    // reads. The width check that follows stops the test when the widget is missing or too small
    // to judge by its colours.
    const QRect area = vrex::testing::DumpedGeometry(vrex::testing::FindDumpedWidget(driven.widgets, "orvaneEditorArea"));
    ASSERT_GE(area.width(), 200) << output;
    const std::map<QRgb, int> colours = Colours(driven.shot, area);
    const int pixels = area.width() * area.height();
    if (row.pageInFront)
    {
      EXPECT_GT(CountOf(colours, Background), pixels * 2 / 5) << "the page in the editor area";
      EXPECT_GT(CountOf(colours, Text), 200);
    }
    else
    {
      EXPECT_LT(CountOf(colours, Background), pixels / 20) << "the display in front of the page";
      int greys = 0;
      for (const auto& colour : colours)
        greys += qRed(colour.first) == qGreen(colour.first) && qGreen(colour.first) == qBlue(colour.first);
      EXPECT_GT(greys, 100) << "the head in the display";
    }
    // An empty result means that the dump has no such widget, so it is compared with the negated
    // expectation: the data manager must be found in the first row and be absent in the second.
    EXPECT_EQ(vrex::testing::FindDumpedWidget(driven.widgets, "org.vrex.views.datamanager").isEmpty(), !row.dataManagerShown);
  }
}

#include "QvrexVrexWorkbenchIntroTest.moc"
