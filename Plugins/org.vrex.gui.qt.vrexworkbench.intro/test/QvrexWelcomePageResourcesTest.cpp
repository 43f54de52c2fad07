// The welcome page's web resources (offscreen): every file under its
// resource prefix, the pictures rendered by Qt's SVG renderer, and the
// page's structure as Python's html.parser reads it.
#include <vrexPythonTestSupport.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Ends in a slash, so a file's name is appended to it as it stands. The leading ":/" makes Qt look
// in the compiled-in resources and not on disk.
const QString Prefix = ":/org.vrex.gui.qt.welcomescreen/";
// Both tests use this list: the first renders each entry, the second expects the page to show as
// many different pictures as there are entries. A picture added to the page goes in here too.
const char* const Pictures[] = { "img/mousenavigation/crosshair.svg", "img/mousenavigation/click.svg",
                                 "img/mousenavigation/zoom.svg",      "img/mousenavigation/pan.svg",
                                 "img/mousenavigation/scroll.svg",    "img/levelwindow/standarddisplay.svg" };

// The plug-in library, whose resources register when it loads.
bool LoadPlugin()
{
  // Static, so both tests share one handle and the second call finds the library loaded. A failed
  // load returns false, and the caller's ASSERT_TRUE ends that test.
  static QLibrary library(INTRO_PLUGIN_FILE);
  return library.isLoaded() || library.load();
}

// Lines "<fact> <value...>" the script prints about the page.
std::vector<std::string> FactsOf(const std::string& out, const std::string& fact)
{
  std::vector<std::string> values;
  std::istringstream lines(out);
  // The blank after the fact keeps a longer word with the same start from matching. For "h3" the
  // line "h3 Pan | content tips" gives "Pan | content tips". The values keep the page's order,
  // which the comparisons below rely on.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(fact + " ", 0) == 0)
      values.push_back(line.substr(fact.size() + 1));
  return values;
}
} // namespace

TEST(WelcomePageResources, EveryFileIsThereAndEveryPictureRenders)
{
  ASSERT_TRUE(LoadPlugin());
  for (const char* file : { "index.html", "style.css", "script.js" })
  {
    QFile resource(Prefix + file);
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly)) << file;
    // More than 100 bytes, so that an empty or stub file does not pass for the real one.
    EXPECT_GT(resource.size(), 100) << file;
  }
  QFile script(Prefix + "script.js");
  ASSERT_TRUE(script.open(QIODevice::ReadOnly));
  const QByteArray code = script.readAll();
  // A search in the text, not a run of the script: "function showTips(" has to stand there with
  // one blank and no space before the bracket.
  for (const char* function : { "showNextTip", "showRandomTip", "showTips", "hideTips" })
    EXPECT_TRUE(code.contains(QByteArray("function ") + function + "(")) << function;

  for (const char* picture : Pictures)
  {
    QSvgRenderer renderer(Prefix + picture);
    ASSERT_TRUE(renderer.isValid()) << picture;
    // The size comes from the SVG itself. An empty size makes a null image, which the next check
    // reports before anything is painted.
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
    ASSERT_FALSE(image.isNull()) << picture;
    // QImage leaves its pixels uninitialised, so without this fill the count of drawn pixels below
    // would mean nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // Ends the painting before the pixels are read.
    painter.end();
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        drawn += qAlpha(image.pixel(x, y)) > 0;
    // More than a tenth of the pixels must have some opacity: a picture of 100 x 50 needs at least
    // 501. This catches an SVG that parses but draws next to nothing.
    EXPECT_GT(drawn, image.width() * image.height() / 10) << picture;
  }
}

TEST(WelcomePageResources, ThePageHasItsBlocksTipsCellsAndOnlyItsOwnPictures)
{
  ASSERT_TRUE(LoadPlugin());
  QTemporaryDir directory;
  ASSERT_TRUE(directory.isValid());
  const QString html = directory.filePath("index.html");
  // Python cannot open a Qt resource path, so the page is copied to a real file, which goes away
  // with the temporary folder.
  ASSERT_TRUE(QFile::copy(Prefix + "index.html", html));

  // Classes, the button, the tips with their headings, the table's cells
  // with their headings and pictures, and every picture's source.
  const vrex::testing::ProgramRun run = vrex::testing::RunPython(R"(
import sys
from html.parser import HTMLParser

VOID = {'img', 'br', 'meta', 'link', 'input', 'hr'}

class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.stack = []
        self.text = None
    def classes(self):
        return [c for tag, attrs in self.stack for c in (dict(attrs).get('class') or '').split()]
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        cls = (a.get('class') or '').split()
        inside = self.classes()
        for c in cls:
            print('block', c, 'inside', ' '.join(inside) or '-', 'hidden' if 'hidden' in a else 'shown')
        if tag == 'img':
            print('img', a.get('src'), 'in', ' '.join(inside))
        if tag == 'a':
            print('link', a.get('href'), 'in', ' '.join(inside))
        if tag in ('button', 'h2', 'h3'):
            self.text = [tag, a, '']
        if tag not in VOID:
            self.stack.append((tag, attrs))
    def handle_endtag(self, tag):
        if self.text and self.text[0] == tag:
            t, a, text = self.text
            if t == 'button':
                print('button', a.get('onclick'), '|', text.strip(), '|', ' '.join(self.classes()))
            else:
                print(t, text.strip(), '|', ' '.join(self.classes()))
            self.text = None
        while self.stack:
            if self.stack.pop()[0] == tag:
                break
    def handle_data(self, data):
        if self.text:
            self.text[2] += data

Page().feed(open(sys.argv[1], encoding='utf-8').read())
)",
                                                                  { html.toStdString() });
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string& out = run.out;

  // The script prints one such line for each class of a tag: the class, the classes of the tags
  // around it ("-" for none), and whether the tag has the hidden attribute.
  const std::vector<std::string> blocks = FactsOf(out, "block");
  const auto has = [&blocks](const std::string& block) {
    return std::find(blocks.begin(), blocks.end(), block) != blocks.end();
  };
  EXPECT_TRUE(has("content inside - shown")) << out;
  EXPECT_TRUE(has("tips inside content hidden")) << "shown by the script after the load\n" << out;

  // The classes are taken at the end tag, before the button leaves the stack, so the button's own
  // classes are in the list as well.
  EXPECT_EQ(FactsOf(out, "button"), std::vector<std::string>({ "showNextTip() | Next tip \u00bb | content tips right" }));
  EXPECT_EQ(FactsOf(out, "h2"), std::vector<std::string>({ "Mouse navigation | content tips tip",
                                                           "Image contrast | content tips tip" }));
  // Counts by the start of the line, so a tip counts whether it is hidden or shown.
  int tipBlocks = 0;
  for (const std::string& block : blocks)
    tipBlocks += block.rfind("tip inside content tips", 0) == 0;
  EXPECT_EQ(tipBlocks, 2);
  // The words table, tr and td are class names here, not tags: the script collects class
  // attributes only.
  EXPECT_EQ(FactsOf(out, "h3"), std::vector<std::string>({ "Focus | content tips tip tip-content table tr td",
                                                           "Zoom | content tips tip tip-content table tr td",
                                                           "Pan | content tips tip tip-content table tr td",
                                                           "Scroll | content tips tip tip-content table tr td" }));

  // The workbench's own links: one for each of its two perspectives, in their paragraph.
  std::vector<std::string> workbenchLinks;
  for (const std::string& link : FactsOf(out, "link"))
    if (link.rfind("vrex", 0) == 0)
      workbenchLinks.push_back(link);
  EXPECT_EQ(workbenchLinks,
            std::vector<std::string>({ "vrex://perspectives/org.vrex.vrexworkbench.perspectives.default in content perspectives",
                                       "vrex://perspectives/org.vrex.vrexworkbench.perspectives.editor in content perspectives" }))
    << out;

  // Each cell's picture, in the cells' order, and every source a resource.
  std::vector<std::string> cellPictures;
  std::set<std::string> sources;
  for (const std::string& img : FactsOf(out, "img"))
  {
    // Cuts at the first " in ": "img/mousenavigation/pan.svg in content tips" leaves
    // "img/mousenavigation/pan.svg".
    const std::string source = img.substr(0, img.find(" in "));
    sources.insert(source);
    if (img.find(" td") != std::string::npos)
      cellPictures.push_back(source);
  }
  EXPECT_EQ(cellPictures, std::vector<std::string>({ "img/mousenavigation/click.svg", "img/mousenavigation/zoom.svg",
                                                     "img/mousenavigation/pan.svg", "img/mousenavigation/scroll.svg" }));
  // The set holds a picture used twice once. Six are expected: the four of the cells and two from
  // elsewhere on the page.
  EXPECT_EQ(sources.size(), std::size(Pictures));
  // A source that points outside the plug-in's resources, such as a web address, fails here, as no
  // resource has that name.
  for (const std::string& source : sources)
    EXPECT_TRUE(QFile::exists(Prefix + QString::fromStdString(source))) << source;
}
