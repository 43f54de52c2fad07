// The profile viewer's HTML document for the real algorithm libraries (each
// section compared with the profile as Qt's XML reader sees it), for a
// hand-written profile (an exact golden document) and for a profile that
// cannot be parsed; and the widget itself on the offscreen platform.
#include "QvrexAlgorithmProfileViewer.h"

#include "QvrexAlgorithmProfileHTML.h"
#include "QvrexProfileTestSupport.h"
#include "QvrexTranslationTestSupport.h"

#include <QTextEdit>

#include <gtest/gtest.h>

namespace
{
  using crg::deployment::DLLInfo;

  // Marker expected in place of an absent value. The comparisons are exact, so it has to match the
  // generator's text character for character.
  const std::string grey = "<font color='gray'><i>unknown / not defined</i></font>";

  // The name contains a tag on purpose: the expected documents carry "Algo<i>" unescaped, which
  // fixes that UID text enters the HTML as it stands.
  DLLInfo::Pointer makeRecord(const std::string& profile)
  {
    auto uid = crg::algorithm::UID::New("org.test", "Algo<i>", "2.0", "tag 9");
    return DLLInfo::New(uid, "/opt/libs/crgx-0-14_Algo.so", profile);
  }

  // The colon is added here, so callers pass bare labels.
  std::string row(const std::string& label, const std::string& cell)
  {
    return "<tr><td><b>" + label + ":</b></td><td>" + cell + "</td></tr>";
  }

  // Several values share one cell: Image and Points become "Image<br/>Points". An empty list gives
  // the marker, while a list holding one empty string gives an empty cell.
  std::string valueRow(const std::string& label, const std::vector<std::string>& values)
  {
    return row(label, values.empty() ? grey : vrex_test::Join(values, "<br/>"));
  }

  // Needs no profile, which is why the unparsable case can use it too.
  std::string identification(const DLLInfo& info)
  {
    const crg::algorithm::UID* uid = info.getAlgorithmUID();
    return "<h1>Identification</h1><p><b>Namespace:</b> " + uid->getNamespace() + "<br/><b>Name:</b> " +
           uid->getName() + "<br/><b>Version:</b> " + uid->getVersion() + "<br/><b>BuildTag:</b> " +
           uid->getBuildTag() + "<br/><b>Location:</b> " + info.getLibraryFilePath() + "</p>";
  }

  // Takes the first value and appends the letter, so "3" becomes "3D"; further values would be
  // ignored.
  std::string dimensionRow(const std::string& label, const std::vector<std::string>& values)
  {
    return row(label, values.empty() ? grey : values.front() + "D");
  }

  /** The document expected from the profile as Qt's reader sees it. */
  std::string expectedDocument(const DLLInfo& info, const vrex_test::ProfileValues& p)
  {
    // Gives an empty string for an absent element. Description therefore ends as an empty
    // paragraph without the grey marker, unlike the table rows.
    const auto first = [](const std::vector<std::string>& values) { return values.empty() ? "" : values.front(); };
    std::string html = identification(info);
    html += "<h1>Description</h1><p>" + first(p.Top("Description")) + "</p>";
    html += "<h1>Keywords</h1><p>" + vrex_test::Join(p.Keywords(), "; ") + "</p>";
    html += "<h1>Characteristics</h1><table>";
    html += valueRow("data type(s)", p.Characteristic("DataType"));
    html += valueRow("computation style", p.Characteristic("ComputationStyle"));
    // The presence of the element decides and its content is not looked at. Absence means "no",
    // not unknown, so this row has no marker.
    html += row("deterministic", p.characteristics.count("Deterministic") ? "yes" : "no");
    html += valueRow("resolution style", p.Characteristic("ResolutionStyle"));
    html += dimensionRow("moving dim", p.Characteristic("DimMoving"));
    html += valueRow("moving modality", p.Characteristic("ModalityMoving"));
    html += dimensionRow("target dim", p.Characteristic("DimTarget"));
    html += valueRow("target modality", p.Characteristic("ModalityTarget"));
    html += valueRow("subject", p.Characteristic("Subject"));
    html += valueRow("object", p.Characteristic("Object"));
    html += valueRow("transform model", p.Characteristic("TransformModel"));
    html += valueRow("transform domain", p.Characteristic("TransformDomain"));
    html += valueRow("metric", p.Characteristic("Metric"));
    html += valueRow("optimization", p.Characteristic("Optimization"));
    html += valueRow("interaction", p.Characteristic("Interaction"));
    // The ampersand is expected literally, not as an entity; the section search in the library
    // test uses the same spelling.
    html += "</table><h1>Contact & Usage</h1><table>";
    html += valueRow("contact", p.Top("Contact"));
    // An element that is present but empty gives an empty cell, and an absent one gives the
    // marker. Only the first entry counts, whereas contact and citation list all of theirs.
    html += row("terms", p.top.count("Terms") ? first(p.Top("Terms")) : grey);
    html += valueRow("citation", p.Top("Citation"));
    html += "</table>";
    return html;
  }

  // Compares the generator with a document rebuilt from an independent reading of the same
  // profile, so the two have to agree on section order, row order and markers.
  TEST(QvrexAlgorithmProfileViewer, RealLibrariesMatchTheirProfiles)
  {
    const auto records = vrex_test::ScanBuildLibraries();
    ASSERT_EQ(records.size(), 9u);
    for (const auto& record : records)
    {
      SCOPED_TRACE(record->getLibraryFilePath());
      const auto profile = vrex_test::ReadProfileWithQt(record->getAlgorithmProfileStr());
      // A failed parse would leave nothing meaningful to build the expected document from, so the
      // test stops here.
      ASSERT_TRUE(profile.parsed);
      // The real profiles describe 3D algorithms with a description and contact.
      EXPECT_EQ(profile.Characteristic("DimMoving"), std::vector<std::string>{"3"});
      EXPECT_FALSE(profile.Top("Description").empty());
      EXPECT_FALSE(profile.Top("Contact").empty());

      const std::string html = vrex::GenerateAlgorithmProfileHTML(*record);
      const std::string expected = expectedDocument(*record, profile);
      // Section by section first, so that a difference names its section.
      for (const char* section : {"<h1>Description</h1>", "<h1>Keywords</h1>", "<h1>Characteristics</h1>",
                                  "<h1>Contact & Usage</h1>"})
      {
        // The offset comes from the expected text and cuts both documents. The first failing
        // prefix places the difference ahead of that heading; anything after the last heading is
        // left to the full comparison.
        const auto at = expected.find(section);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(html.substr(0, at), expected.substr(0, at)) << "before " << section;
      }
      // States one row literally, without relying on what expectedDocument assembled from the
      // profile.
      EXPECT_NE(html.find(row("moving dim", "3D")), std::string::npos);
      EXPECT_EQ(html, expected);
    }
  }

  // The expected text is spelled out by hand instead of built by expectedDocument, so a mistake
  // shared by that helper and the generator would still show.
  TEST(QvrexAlgorithmProfileViewer, HandWrittenProfileGivesGoldenDocument)
  {
    // The elements are not in display order: keywords come last here but second in the document.
    // The escaped tags in the description decode to real markup, and several characteristics are
    // left out to bring up the marker.
    const std::string profile =
      "<Profile><Description>Rigid &lt;b&gt;demo&lt;/b&gt;</Description>"
      "<Contact>Ann</Contact><Contact>Bob</Contact><Terms>free \xc3\xa0 use</Terms>"
      "<Characteristics><DataType>Image</DataType><DataType>Points</DataType>"
      "<ComputationStyle>iterative</ComputationStyle><Deterministic/>"
      "<DimMoving>2</DimMoving><ModalityMoving>MR</ModalityMoving><DimTarget>3</DimTarget>"
      "<Metric>MI</Metric></Characteristics>"
      "<Keywords><Keyword>A</Keyword><Keyword>B</Keyword></Keywords></Profile>";
    const DLLInfo::Pointer record = makeRecord(profile);

    // Adjacent literals merge before the + operators apply, so each + needs the grey string on one
    // side; two literals cannot be joined with +.
    const std::string golden =
      "<h1>Identification</h1><p><b>Namespace:</b> org.test<br/><b>Name:</b> Algo<i><br/><b>Version:</b> 2.0<br/>"
      "<b>BuildTag:</b> tag 9<br/><b>Location:</b> /opt/libs/crgx-0-14_Algo.so</p>"
      "<h1>Description</h1><p>Rigid <b>demo</b></p>"
      "<h1>Keywords</h1><p>A; B</p>"
      "<h1>Characteristics</h1><table>"
      "<tr><td><b>data type(s):</b></td><td>Image<br/>Points</td></tr>"
      "<tr><td><b>computation style:</b></td><td>iterative</td></tr>"
      "<tr><td><b>deterministic:</b></td><td>yes</td></tr>"
      "<tr><td><b>resolution style:</b></td><td>" + grey + "</td></tr>"
      "<tr><td><b>moving dim:</b></td><td>2D</td></tr>"
      "<tr><td><b>moving modality:</b></td><td>MR</td></tr>"
      "<tr><td><b>target dim:</b></td><td>3D</td></tr>"
      "<tr><td><b>target modality:</b></td><td>" + grey + "</td></tr>"
      "<tr><td><b>subject:</b></td><td>" + grey + "</td></tr>"
      "<tr><td><b>object:</b></td><td>" + grey + "</td></tr>"
      "<tr><td><b>transform model:</b></td><td>" + grey + "</td></tr>"
      "<tr><td><b>transform domain:</b></td><td>" + grey + "</td></tr>"
      "<tr><td><b>metric:</b></td><td>MI</td></tr>"
      "<tr><td><b>optimization:</b></td><td>" + grey + "</td></tr>"
      "<tr><td><b>interaction:</b></td><td>" + grey + "</td></tr>"
      "</table><h1>Contact & Usage</h1><table>"
      "<tr><td><b>contact:</b></td><td>Ann<br/>Bob</td></tr>"
      "<tr><td><b>terms:</b></td><td>free \xc3\xa0 use</td></tr>"
      "<tr><td><b>citation:</b></td><td>" + grey + "</td></tr>"
      "</table>";
    EXPECT_EQ(vrex::GenerateAlgorithmProfileHTML(*record), golden);
  }

  // A profile that breaks off gives the same document as one without any elements: even the text
  // read before the break, "cut off", must not appear.
  TEST(QvrexAlgorithmProfileViewer, UnparsableProfileShowsIdentificationAndMarkers)
  {
    const DLLInfo::Pointer record = makeRecord("<Profile><Description>cut off");
    std::string expected = identification(*record) + "<h1>Description</h1><p></p><h1>Keywords</h1><p></p>" +
                           "<h1>Characteristics</h1><table>";
    // The rows come in two loops because "deterministic" sits between them and shows "no" instead
    // of the marker.
    for (const char* label : {"data type(s)", "computation style"})
    {
      expected += row(label, grey);
    }
    expected += row("deterministic", "no");
    // The two dimension rows show the plain marker as well, with no "D" appended.
    for (const char* label : {"resolution style", "moving dim", "moving modality", "target dim", "target modality",
                              "subject", "object", "transform model", "transform domain", "metric", "optimization",
                              "interaction"})
    {
      expected += row(label, grey);
    }
    expected += "</table><h1>Contact & Usage</h1><table>" + row("contact", grey) + row("terms", grey) +
                row("citation", grey) + "</table>";
    EXPECT_EQ(vrex::GenerateAlgorithmProfileHTML(*record), expected);
  }

  // Checks the fallback order for one cell: values first, then the caller's default text, then the
  // grey marker when that default is empty.
  TEST(QvrexAlgorithmProfileViewer, AddInfoTableRowCells)
  {
    struct Case
    {
      std::vector<std::string> values;
      std::string defaultText;
      std::string cell;
    };
    // The last case holds one empty string, which counts as a value: the cell stays empty and
    // neither fallback applies.
    const Case cases[] = {
      {{}, "", grey},
      {{}, "n/a", "n/a"},
      {{"x"}, "n/a", "x"},
      {{"A", "B", "C"}, "", "A<br/>B<br/>C"},
      {{""}, "", ""},
    };
    for (const Case& c : cases)
    {
      EXPECT_EQ(AddInfoTableRow("contact", c.values, c.defaultText),
                "<tr><td><b>contact:</b></td><td>" + c.cell + "</td></tr>");
    }
  }

  // Fixes the form's properties first, then follows one record through showing, showing again and
  // clearing.
  TEST(QvrexAlgorithmProfileViewer, WidgetShowsRecordAndEmptiesForNull)
  {
    QvrexAlgorithmProfileViewer viewer;
    EXPECT_EQ(viewer.objectName(), "QvrexAlgorithmProfileViewer");
    EXPECT_EQ(viewer.windowTitle(), "Form");
    EXPECT_EQ(viewer.size(), QSize(554, 898));
    // The lookup goes by object name, so renaming the text field in the form breaks this test. The
    // assertion guards the dereferences that follow.
    auto* details = viewer.findChild<QTextEdit*>("m_teAlgorithmDetails");
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isReadOnly());
    EXPECT_EQ(details->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_FALSE(details->isUndoRedoEnabled());
    EXPECT_EQ(details->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(details->frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(details->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(details->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    viewer.show();

    // The description carries escaped tags, so the later checks can tell rendered markup from
    // markup shown as text.
    const DLLInfo::Pointer record = makeRecord(
      "<Profile><Description>Shown &lt;b&gt;bold&lt;/b&gt;</Description><Keywords><Keyword>K\xc3\xa4</Keyword></Keywords>"
      "</Profile>");
    viewer.updateInfo(record);
    // The plain text is what remains after the HTML has been interpreted, which is why the tags of
    // the document itself must be gone from it.
    const QString plain = details->toPlainText();
    EXPECT_TRUE(plain.contains("Identification"));
    EXPECT_TRUE(plain.contains("Shown bold")) << "markup in a profile value is rendered";
    EXPECT_TRUE(plain.contains(QString::fromUtf8("K\xc3\xa4")));
    EXPECT_TRUE(plain.contains("/opt/libs/crgx-0-14_Algo.so"));
    EXPECT_FALSE(plain.contains("<b>"));

    // The slot replaces the document instead of appending to it.
    QMetaObject::invokeMethod(&viewer, "OnInfoChanged", Q_ARG(const crg::deployment::DLLInfo*, record.GetPointer()));
    EXPECT_EQ(details->toPlainText().count("Identification"), 1);

    // A null record has to clear the view completely, with no headings or markers left from the
    // record before.
    viewer.updateInfo(nullptr);
    EXPECT_TRUE(details->toPlainText().isEmpty());
    EXPECT_TRUE(details->document()->isEmpty());
  }

  TEST(QvrexAlgorithmProfileViewer, FormTextsTranslateInTheFormsContext)
  {
    // Installed before the viewer is built, because the form fetches its texts during
    // construction. The argument is the translation context, which for a generated form is its
    // class name; a title looked up in another context would stay "Form".
    vrex_test::BracketTranslator translator("QvrexAlgorithmProfileViewer");
    QvrexAlgorithmProfileViewer viewer;
    EXPECT_EQ(viewer.windowTitle(), "[Form]");
  }
}
