// The start-value editor on the offscreen platform, driven through its table view: scalar and image
// rows, the image chooser's filter, the model's edit rules, and the start values of a real fit run
// through the parameter fit job.

#include "ParameterFitBackgroundJob.h"
#include "QvrexInitialValuesManagerWidget.h"
#include "QvrexInitialValuesModel.h"
#include "vrexFitJobRecorder.h"
#include "vrexItemViewTestSupport.h"
#include "vrexModelFitImageHelpers.h"

#include <QvrexDataStorageComboBox.h>

#include <vrexGenericParamModelParameterizer.h>
#include <vrexLevenbergMarquardtModelFitFunctor.h>
#include <vrexModelFitConstants.h>
#include <vrexPixelBasedParameterFitImageGenerator.h>
#include <vrexPointSet.h>
#include <vrexStandaloneDataStorage.h>

#include <itkImageRegionConstIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
  using namespace vrex::testing;
  using Names = vrex::ModelTraitsInterface::ParameterNamesType;

  // Turns a braced list into the array type that the widget and the parameterizers exchange. The
  // array gets its final size first and is then filled in list order, so ParameterValues({ 1.5, -2
  // }) has 1.5 at index 0 and -2 at index 1.
  vrex::ModelTraitsInterface::ParametersType ParameterValues(std::initializer_list<double> values)
  {
    vrex::ModelTraitsInterface::ParametersType array(static_cast<unsigned int>(values.size()));
    unsigned int i = 0;
    for (const double value : values)
    {
      array[i++] = value;
    }
    return array;
  }

  // Wraps data in a named node. The data may be null, which one of the setData cases uses to offer
  // a node that holds nothing.
  vrex::DataNode::Pointer Node(const std::string& name, vrex::BaseData* data)
  {
    auto node = vrex::DataNode::New();
    node->SetName(name);
    node->SetData(data);
    return node;
  }

  // Drives the widget the way a user does: the helpers open a cell's editor in the table view,
  // change it and commit, and the tests then read the result from the model or the widget. Column
  // 0 holds the name, column 1 the type and column 2 the start value. The model is reached through
  // the view, so it is the one the widget really shows.
  class InitialValuesEditor : public ::testing::Test
  {
  protected:
    // A failed ASSERT here keeps the test body from running, so the tests may use view and model
    // without checking them for null.
    void SetUp() override
    {
      // The number editors read and write numbers in the C locale's form.
      QLocale::setDefault(QLocale::c());
      widget.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
      view = widget.findChild<QTableView*>("initialsView");
      ASSERT_NE(view, nullptr);
      model = qobject_cast<QvrexInitialValuesModel*>(view->model());
      ASSERT_NE(model, nullptr);
      // The tester watches the model's signals and structure during the whole test and reports
      // broken model rules as Qt warnings, which is why warningsFail has to be alive at the same
      // time.
      tester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }

    /** Chooses the type of the row through the type cell's combo box. */
    void ChooseType(int row, int type)
    {
      // The type is also the position in the combo box: 0 is scalar, 1 is image. A failed ASSERT
      // leaves only this helper, not the calling test, which then runs on with the row unchanged.
      auto* combo = OpenEditor<QComboBox>(view, model->index(row, 1));
      ASSERT_NE(combo, nullptr);
      ASSERT_EQ(combo->count(), 2);
      EXPECT_EQ(combo->itemText(0), "scalar");
      EXPECT_EQ(combo->itemText(1), "image");
      combo->setCurrentIndex(type);
      CommitEditor(combo);
    }

    /** The names the image chooser of the row offers. */
    QStringList Offered(int row)
    {
      auto* chooser = OpenEditor<QvrexDataStorageComboBox>(view, model->index(row, 2));
      // ASSERT macros need a function returning void, so a missing chooser is recorded with EXPECT
      // and each later use checks the pointer. The caller then gets an empty list.
      EXPECT_NE(chooser, nullptr);
      QStringList names;
      for (int i = 0; chooser != nullptr && i < chooser->count(); ++i)
      {
        names << chooser->itemText(i);
      }
      if (chooser != nullptr)
      {
        // Escape closes the editor without writing a choice into the model. The view deletes
        // closed editors through a deferred event, so that event is delivered at once; otherwise
        // the old chooser could still exist when the next editor is opened on the same cell.
        QTest::keyClick(chooser, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      }
      return names;
    }

    /** Chooses the image of that name in the row's image chooser. */
    void ChooseImage(int row, const QString& name)
    {
      auto* chooser = OpenEditor<QvrexDataStorageComboBox>(view, model->index(row, 2));
      ASSERT_NE(chooser, nullptr);
      // findText gives -1 for a name that is not offered. Stopping there keeps the helper from
      // committing an empty selection and names the missing image in the failure.
      const int item = chooser->findText(name);
      ASSERT_GE(item, 0) << name.toStdString();
      chooser->setCurrentIndex(item);
      CommitEditor(chooser);
    }

    /** Types the value into the row's number editor. */
    void TypeValue(int row, const QString& text)
    {
      auto* editor = OpenEditor<QLineEdit>(view, model->index(row, 2));
      ASSERT_NE(editor, nullptr);
      // The editor opens with the current value as its text. With everything selected the first
      // key replaces it; without that, typing 3.25 would add to the old digits.
      editor->selectAll();
      QTest::keyClicks(editor, text);
      CommitEditor(editor);
    }

    // The order of the members matters, as they are destroyed from the last to the first: the
    // tester goes before the widget whose model it watches, and warningsFail goes last, so it
    // spans the construction and the teardown of the widget.
    const QtWarningsFail warningsFail;
    QvrexInitialValuesManagerWidget widget;
    QTableView* view = nullptr;
    QvrexInitialValuesModel* model = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
  };
} // namespace

// Covers the table's shape and roles in its simplest state, then the calls that must throw.
TEST_F(InitialValuesEditor, NamesWithoutValuesGiveScalarRowsOfZero)
{
  QSignalSpy changed(&widget, &QvrexInitialValuesManagerWidget::initialValuesChanged);
  widget.setInitialValues(Names{ "a", "b", "c" });
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(model->rowCount(), 3);
  ASSERT_EQ(model->columnCount(), 3);
  // The model is a flat table: a cell used as a parent has no rows of its own.
  EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
  const char* headers[] = { "Parameters", "Type", "Value" };
  const char* tips[] = { "Name of the parameter.", "type of the inital value.", "Initial values for the parameter." };
  for (int column = 0; column < 3; ++column)
  {
    EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), headers[column]);
    EXPECT_FALSE(model->headerData(column, Qt::Vertical).isValid());
    // The column hints belong to the cells, not to the header, so the header gives nothing for the
    // tool tip role.
    EXPECT_FALSE(model->headerData(column, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_EQ(model->index(0, column).data(Qt::ToolTipRole).toString(), tips[column]);
    EXPECT_EQ(bool(model->flags(model->index(0, column)) & Qt::ItemIsEditable), column > 0) << column;
  }
  for (int row = 0; row < 3; ++row)
  {
    EXPECT_EQ(model->index(row, 0).data().toString(), QString("abc").mid(row, 1));
    EXPECT_EQ(model->index(row, 1).data().toString(), "scalar");
    EXPECT_EQ(model->index(row, 1).data(Qt::EditRole).toInt(), 0);
    // The value cell hands out a double rather than a text, which leaves the formatting to the
    // delegate and keeps the full precision in the model.
    EXPECT_EQ(model->index(row, 2).data().userType(), QMetaType::Double);
    EXPECT_EQ(model->index(row, 2).data().toDouble(), 0.0);
    // In the value column the user role tells the row's type, 0 for scalar and 1 for image, the
    // same numbers the type column uses for its edit role.
    EXPECT_EQ(model->index(row, 2).data(Qt::UserRole).toInt(), 0);
  }
  EXPECT_TRUE(widget.hasValidInitialValues());
  EXPECT_EQ(widget.getInitialValues(), ParameterValues({ 0, 0, 0 }));
  // Two names with one value do not match, so the call throws. The three rows set before must
  // still be there afterwards.
  EXPECT_THROW(widget.setInitialValues(Names{ "a", "b" }, ParameterValues({ 1 })), vrex::Exception);
  EXPECT_EQ(model->rowCount(), 3);
  EXPECT_THROW(model->addInitialParameterImage(nullptr, 0), vrex::Exception);
  EXPECT_THROW(model->addInitialParameterImage(Node("points", vrex::PointSet::New()), 0), vrex::Exception);
}

// The storage holds four nodes that differ in what the chooser's filter looks at: a volume on the
// series' grid, a volume of another size, the series with its three time steps, and a point set.
TEST_F(InitialValuesEditor, ImageRowsChooseFromTheStoragesThreeDimensionalImagesOnTheReferenceGrid)
{
  const auto series = MakeSeries({ { 4, 3, 2 } }, { 0, 1, 2 }, [](const itk::Index<3>&, double t) { return t; },
                                 "series.nrrd");
  const unsigned int size[3] = { 4, 3, 2 };
  const unsigned int otherSize[3] = { 5, 3, 2 };
  auto storage = vrex::StandaloneDataStorage::New();
  const auto flat = [](unsigned int, unsigned int, unsigned int) { return 1.0; };
  storage->Add(Node("onGrid", MakeVolumeOn(series->GetGeometry(0), size, flat)));
  storage->Add(Node("otherGrid", MakeVolumeOn(nullptr, otherSize, flat)));
  storage->Add(Node("series", series));
  storage->Add(Node("points", vrex::PointSet::New()));

  widget.setDataStorage(storage);
  widget.setReferenceImageGeometry(series->GetGeometry(0));
  // The values come after storage and geometry, because setting either of those turns image rows
  // back into scalar rows.
  widget.setInitialValues(Names{ "a", "b" }, ParameterValues({ 1.5, -2 }));
  ChooseType(1, 1);
  EXPECT_EQ(model->index(1, 1).data().toString(), "image");
  EXPECT_EQ(model->index(1, 2).data().toString(), "Invalid. Select image.");
  EXPECT_EQ(model->index(1, 2).data(Qt::UserRole).toInt(), 1);
  // One image row without a chosen node is enough to make the whole set of start values invalid,
  // although row 0 is a complete scalar.
  EXPECT_FALSE(widget.hasValidInitialValues());

  const struct
  {
    bool withGeometry;
    QStringList offered;
  } rows[] = { { true, { "onGrid" } }, { false, { "onGrid", "otherGrid" } } };
  for (const auto& row : rows)
  {
    // The first pass sets the geometry that is already in place, and the row still falls back to
    // scalar: the call itself resets it, not a changed grid. With a null geometry the grid no
    // longer counts, so otherGrid is offered too, while the series and the points stay out.
    widget.setReferenceImageGeometry(row.withGeometry ? series->GetGeometry(0) : nullptr);
    // The new filter turned the image row back into a scalar row with its value.
    EXPECT_EQ(model->index(1, 1).data().toString(), "scalar");
    // The scalar -2 set before the row became an image is kept behind the image and shows again
    // after the reset.
    EXPECT_EQ(model->index(1, 2).data().toDouble(), -2.0);
    ChooseType(1, 1);
    EXPECT_EQ(Offered(1), row.offered);
  }
  // The last pass of the loop left the row an image row and the reference geometry null. The
  // choice of otherGrid further down depends on that.
  ChooseImage(1, "onGrid");
  EXPECT_EQ(model->index(1, 2).data().toString(), "onGrid");
  EXPECT_TRUE(widget.hasValidInitialValues());
  // Choosing "image" again clears the choice; a new storage turns the row back into a scalar row.
  ChooseType(1, 1);
  EXPECT_FALSE(widget.hasValidInitialValues());
  ChooseImage(1, "otherGrid");
  EXPECT_TRUE(widget.hasValidInitialValues());
  // This is the same storage object as before; setting it again is enough to drop the image
  // choice.
  widget.setDataStorage(storage);
  EXPECT_EQ(model->index(1, 1).data().toString(), "scalar");
  EXPECT_EQ(model->index(1, 2).data().toDouble(), -2.0);
  EXPECT_EQ(widget.getInitialValues(), ParameterValues({ 1.5, -2 }));
}

// Each case makes one setData call on a fresh pair of values 1 and 2. Two questions are kept
// apart: whether the edit was accepted, and whether it got past the role and index checks. A NaN
// gets past those checks and is then refused, so it signals once, returns false and leaves 1 in
// the cell.
TEST_F(InitialValuesEditor, SetDataAcceptsOnlyEditsItCanKeepAndSignalsEveryCheckedCallOnce)
{
  const unsigned int size[3] = { 2, 2, 1 };
  auto image = Node("image", MakeVolumeOn(nullptr, size, [](unsigned int, unsigned int, unsigned int) { return 1.0; }));
  auto points = Node("points", vrex::PointSet::New());
  auto empty = Node("empty", nullptr);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // Image rows take their node as a void pointer inside the variant. The variant does not keep the
  // node alive; the smart pointers declared above do, until the test ends.
  const QVariant nodePointer = QVariant::fromValue(static_cast<void*>(image.GetPointer()));
  QStandardItemModel larger(5, 5);
  // The order of the cases matters. An image start can outlive setInitialValues, as the next test
  // shows, so the cases that need a scalar in row 0 stand before the ones that make it an image.
  const struct
  {
    const char* name;
    bool imageRow;
    int row;
    int column;
    int role;
    QVariant value;
    bool accepted;
    bool checked; // passes the role and index checks: dataChanged and one initialValuesChanged
    QString shown;
  } rows[] = {
    { "display role", false, 0, 2, Qt::DisplayRole, 4.0, false, false, "1" },
    { "user role", false, 0, 1, Qt::UserRole, 1, false, false, "1" },
    { "name column", false, 0, 0, Qt::EditRole, "x", false, false, "1" },
    { "row beyond", false, 2, 2, Qt::EditRole, 4.0, false, false, "1" },
    { "column beyond", false, 0, 3, Qt::EditRole, 4.0, false, false, "1" },
    { "scalar value", false, 0, 2, Qt::EditRole, 4.0, true, true, "4" },
    { "scalar text number", false, 0, 2, Qt::EditRole, "2.5", true, true, "2.5" },
    { "scalar text", false, 0, 2, Qt::EditRole, "abc", false, true, "1" },
    { "scalar NaN", false, 0, 2, Qt::EditRole, nan, false, true, "1" },
    { "scalar infinity", false, 0, 2, Qt::EditRole, -infinity, false, true, "1" },
    { "type image", false, 0, 1, Qt::EditRole, 1, true, true, "Invalid. Select image." },
    { "type scalar", true, 0, 1, Qt::EditRole, 0, true, true, "1" },
    { "image node", true, 0, 2, Qt::EditRole, nodePointer, true, true, "image" },
    { "image null", true, 0, 2, Qt::EditRole, QVariant::fromValue(static_cast<void*>(nullptr)), false, true,
      "Invalid. Select image." },
    { "image point set", true, 0, 2, Qt::EditRole, QVariant::fromValue(static_cast<void*>(points.GetPointer())),
      false, true, "Invalid. Select image." },
    { "image without data", true, 0, 2, Qt::EditRole, QVariant::fromValue(static_cast<void*>(empty.GetPointer())),
      false, true, "Invalid. Select image." },
    { "image by name", true, 0, 2, Qt::EditRole, "image", false, true, "Invalid. Select image." },
    { "image by number", true, 0, 2, Qt::EditRole, 4.0, false, true, "Invalid. Select image." },
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    widget.setInitialValues(Names{ "a", "b" }, ParameterValues({ 1, 2 }));
    if (row.imageRow)
    {
      // Choosing the image type clears an earlier choice, so each of these cases starts from a row
      // without a node, even right after the case that set one.
      ASSERT_TRUE(model->setData(model->index(0, 1), 1));
    }
    // The step to an image row has already marked the model as modified. For those cases a refused
    // edit can only be expected to leave the flag as it was, not to leave it false.
    const bool modifiedBefore = model->isModified();
    // The spies start after the preparation, so they count only the signals of the one call under
    // test.
    QSignalSpy changed(&widget, &QvrexInitialValuesManagerWidget::initialValuesChanged);
    QSignalSpy dataChanged(model, &QAbstractItemModel::dataChanged);
    // Cells beyond the table come from a larger model: valid indices the model must refuse.
    const QModelIndex index =
      row.column < 3 && row.row < 2 ? model->index(row.row, row.column) : larger.index(row.row, row.column);
    EXPECT_EQ(model->setData(index, row.value, row.role), row.accepted);
    EXPECT_EQ(changed.count(), row.checked ? 1 : 0);
    EXPECT_EQ(dataChanged.count(), row.checked ? 1 : 0);
    EXPECT_EQ(model->isModified(), row.accepted || modifiedBefore);
    EXPECT_EQ(model->index(0, 2).data().toString(), row.shown);
    EXPECT_EQ(model->index(1, 2).data().toDouble(), 2.0);
  }
}

// Image starts are kept per row across a new set of names. Row 1 has an image and row 4 is an
// image row without one; shrinking to two parameters must drop row 4 and keep row 1.
TEST_F(InitialValuesEditor, AModelWithFewerParametersDropsTheHiddenImageRows)
{
  const unsigned int size[3] = { 2, 2, 1 };
  auto image = Node("image", MakeVolumeOn(nullptr, size, [](unsigned int, unsigned int, unsigned int) { return 1.0; }));
  widget.setInitialValues(Names{ "a", "b", "c", "d", "e" });
  model->addInitialParameterImage(image, 1);
  ASSERT_TRUE(model->setData(model->index(4, 1), 1));
  EXPECT_FALSE(widget.hasValidInitialValues());
  widget.setInitialValues(Names{ "x", "y" }, ParameterValues({ 3, 4 }));
  // Row 4 is gone with its missing image; the image of row 1 stays.
  EXPECT_TRUE(widget.hasValidInitialValues());
  EXPECT_FALSE(model->isModified());
  EXPECT_EQ(model->index(1, 1).data().toString(), "image");
  EXPECT_EQ(model->index(1, 2).data().toString(), "image");
  // Growing back to five rows shows whether row 4 was really dropped: had its entry only been
  // hidden, it would come back as an image row.
  widget.setInitialValues(Names{ "a", "b", "c", "d", "e" });
  EXPECT_EQ(model->index(4, 1).data().toString(), "scalar");
}

// Every digit typed reaches the start value, the cell shows the value unrounded, and an edit that
// changes nothing keeps the stored double as it was.
TEST_F(InitialValuesEditor, TypedStartValuesKeepEveryDigit)
{
  // 0.1 + 0.2 is not the double nearest to 0.3. It takes 17 significant digits to write it so that
  // it reads back the same, so any rounding on the way to the editor and back would show.
  widget.setInitialValues(Names{ "a", "b" }, ParameterValues({ 0.1 + 0.2, 1.0 }));
  const struct
  {
    const char* typed;
    const char* shown;
  } rows[] = {
    { "0.005", "0.005" }, { "1e-6", "1e-06" }, { "0.123456789012", "0.123456789012" },
    { "-2.5e-12", "-2.5e-12" }, { "123456789", "123456789" }, { "0.30000000000000004", "0.30000000000000004" },
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.typed);
    TypeValue(1, row.typed);
    // Both sides turn the same text into a double, so exact equality is the right test here,
    // without a tolerance.
    EXPECT_EQ(widget.getInitialValues()[1], std::strtod(row.typed, nullptr));
    const auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegateForColumn(2));
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->displayText(model->index(1, 2).data(), QLocale::c()), row.shown);
    ASSERT_TRUE(widget.hasValidInitialValues());
    // The delegate is the second way out of the widget and the one a fit uses, so the typed value
    // is checked behind it as well.
    auto parameterizer = vrex::GenericParamModelParameterizer::New();
    parameterizer->SetNumberOfParameters(2);
    parameterizer->SetInitialParameterizationDelegate(widget.getInitialParametrizationDelegate());
    EXPECT_EQ(parameterizer->GetInitialParameterization()[1], std::strtod(row.typed, nullptr));
  }
  // The editor opens on the shortest text of the stored value; Return alone changes nothing.
  auto* editor = OpenEditor<QLineEdit>(view, model->index(0, 2));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "0.30000000000000004");
  CommitEditor(editor);
  EXPECT_EQ(widget.getInitialValues()[0], 0.1 + 0.2);
  // Text that is no number leaves the value alone.
  TypeValue(0, "e");
  EXPECT_EQ(widget.getInitialValues()[0], 0.1 + 0.2);
}

namespace
{
  // The expected a for each voxel. At (1, 2, 1) it is 3 + 1 - 1 + 2 = 5.
  double InitialOffset(const itk::Index<3>& i) { return 3.0 + i[0] - 0.5 * i[1] + 2.0 * i[2]; }
  // Differs in every voxel of the 4 x 3 x 2 grid, so a start value read from the wrong voxel
  // shows. At (1, 2, 1) it is 10 + 2 - 0.25 = 11.75; multiples of 0.25 this small are exact even
  // in single precision.
  double StartB(unsigned int x, unsigned int y, unsigned int z) { return 10.0 * x + y - 0.25 * z; }
} // namespace

// Runs the same fit twice, with b started from an image and from a typed number, and reads the
// start back from the fitted b.
TEST_F(InitialValuesEditor, StartValuesReachARealFitThroughTheJob)
{
  // b leaves the signal alone, so the fit keeps its start value.
  const itk::Size<3> size = { { 4, 3, 2 } };
  const unsigned int size3[3] = { 4, 3, 2 };
  const auto series = MakeSeries(size, { 0, 1, 2, 3, 4 }, [](const itk::Index<3>& i, double) { return InitialOffset(i); },
                                 "series.nrrd");
  auto storage = vrex::StandaloneDataStorage::New();
  auto input = Node("series", series);
  storage->Add(input);
  storage->Add(Node("start b", MakeVolumeOn(series->GetGeometry(0), size3, StartB)));

  const struct
  {
    const char* name;
    bool image;
  } rows[] = { { "image start", true }, { "scalar start", false } };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    auto parameterizer = vrex::GenericParamModelParameterizer::New();
    parameterizer->SetNumberOfParameters(2);
    // The factor 0 makes the model's derivative by b zero everywhere, so no step of the fit has a
    // reason to move b, while b still counts as a parameter.
    parameterizer->SetFunctionString("a + 0*b*x");
    // Setting the storage again in the second pass also turns row 1 from the image row of the
    // first pass back into a scalar row; without that, TypeValue would find no number editor.
    widget.setDataStorage(storage);
    widget.setReferenceImageGeometry(series->GetGeometry(0));
    widget.setInitialValues(parameterizer->GetParameterNames(), parameterizer->GetDefaultInitialParameterization());
    ASSERT_EQ(model->index(1, 0).data().toString(), "b");
    if (row.image)
    {
      ChooseType(1, 1);
      ChooseImage(1, "start b");
    }
    else
    {
      TypeValue(1, "3.25");
      ASSERT_EQ(widget.getInitialValues()[1], 3.25);
    }
    ASSERT_TRUE(widget.hasValidInitialValues());
    parameterizer->SetInitialParameterizationDelegate(widget.getInitialParametrizationDelegate());

    auto generator = vrex::PixelBasedParameterFitImageGenerator::New();
    generator->SetModelParameterizer(parameterizer);
    generator->SetDynamicImage(series);
    generator->SetFitFunctor(vrex::LevenbergMarquardtModelFitFunctor::New());
    const auto info = vrex::modelFit::CreateFitInfoFromModelParameterizer(
      parameterizer, series, vrex::ModelFitConstants::FIT_TYPE_VALUE_PIXELBASED(), "start values");
    auto* job = new ParameterFitBackgroundJob(generator, info, input);
    FitJobRecorder recorder;
    // The recorder has to be attached before the job runs, or it would miss the job's signals.
    // After the run the test reads only the recorder and the generator, not the job pointer.
    ASSERT_TRUE(recorder.Attach(job));
    ASSERT_TRUE(RunOnPool(job, recorder));
    // Checked before the number of results, so a failed fit reports its own message first.
    ASSERT_EQ(recorder.Texts("Error"), std::vector<QString>{});
    ASSERT_EQ(recorder.results.size(), 1u);

    const auto a = ToItk(generator->GetParameterImages().at("a"));
    const auto b = ToItk(generator->GetParameterImages().at("b"));
    for (itk::ImageRegionConstIteratorWithIndex<Volume> it(b, b->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      const auto i = it.GetIndex();
      const double expected =
        row.image ? StartB(static_cast<unsigned int>(i[0]), static_cast<unsigned int>(i[1]), static_cast<unsigned int>(i[2]))
                  : 3.25;
      // b must come out exactly as it went in, so it is compared as a double. a is found by
      // iteration and gets a tolerance.
      EXPECT_DOUBLE_EQ(it.Get(), expected) << i;
      EXPECT_NEAR(a->GetPixel(i), InitialOffset(i), 1e-6) << i;
    }
  }
}
