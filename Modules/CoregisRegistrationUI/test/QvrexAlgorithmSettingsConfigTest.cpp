// The algorithm settings widget on the offscreen platform: its form, the
// parameters of a real algorithm library loaded through the deployment, an
// edit made through the table's own editor, and the rule that the algorithm
// already held is not shown anew.
#include "QvrexAlgorithmSettingsConfig.h"

#include "QvrexParameterTestAlgorithm.h"
#include "QvrexTranslationTestSupport.h"

#include <crgDeploymentDLLAccess.h>
#include <crgMetaPropertyAlgorithmInterface.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
  using crg::algorithm::RegistrationAlgorithmBase;

  // Finds the table by its object name, searching all descendants of the widget. The result is
  // null when the form's view bears another name; FormAndEmptyTable asserts against that, the
  // other tests take the view for granted.
  QTableView* tableOf(QvrexAlgorithmSettingsConfig& widget)
  {
    return widget.findChild<QTableView*>("m_AlgoPropertiesView");
  }

  // Steps from the sorting proxy that the view shows to the model behind it. Row numbers of the
  // two must not be mixed: the source keeps the order of the algorithm's property list, the view
  // is sorted by name. Null when the view's model is no proxy.
  QAbstractItemModel* sourceOf(QTableView* view)
  {
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(view->model());
    return proxy == nullptr ? nullptr : proxy->sourceModel();
  }

  /** The view row whose name cell shows the name, or -1. */
  int viewRow(QTableView* view, const QString& name)
  {
    // Walks the rows in view order, so the number found holds only until the model is reset or
    // sorted again; callers look it up anew after an edit.
    for (int row = 0; row < view->model()->rowCount(); ++row)
    {
      if (view->model()->index(row, 0).data().toString() == name)
      {
        return row;
      }
    }
    return -1;
  }

  TEST(QvrexAlgorithmSettingsConfig, FormAndEmptyTable)
  {
    QvrexAlgorithmSettingsConfig widget;
    EXPECT_EQ(widget.objectName(), "QvrexAlgorithmSettingsConfig");
    EXPECT_EQ(widget.windowTitle(), "Form");
    EXPECT_EQ(widget.size(), QSize(271, 534));
    EXPECT_EQ(widget.getAlgorithm(), nullptr);

    auto* tabs = widget.findChild<QTabWidget*>("tabWidget");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->widget(0)->objectName(), "m_tabParameter");
    EXPECT_EQ(tabs->tabText(0), "Properties");
    EXPECT_EQ(tabs->widget(1)->objectName(), "m_tabMultiRes");
    EXPECT_EQ(tabs->tabText(1), "Multi resolution");
    EXPECT_EQ(tabs->tabToolTip(1), "Configuration of the multi resolution scheme of an algorithm.");
    // The second tab is present but disabled, so only the property table can be used.
    EXPECT_FALSE(tabs->widget(1)->isEnabled());

    QTableView* view = tableOf(widget);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->minimumWidth(), 250);
    EXPECT_EQ(view->sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(view->sizePolicy().verticalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_TRUE(view->isSortingEnabled());
    EXPECT_TRUE(view->alternatingRowColors());
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_TRUE(view->horizontalHeader()->isSortIndicatorShown());
    EXPECT_TRUE(view->horizontalHeader()->stretchLastSection());

    auto* proxy = qobject_cast<QSortFilterProxyModel*>(view->model());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->filterCaseSensitivity(), Qt::CaseInsensitive);
    EXPECT_TRUE(proxy->dynamicSortFilter());
    EXPECT_NE(qobject_cast<QvrexCRGAlgorithmModel*>(proxy->sourceModel()), nullptr);

    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), "Property");
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), "Value");

    // An algorithm without the parameter facet shows nothing either.
    vrex_test::PlainTestAlgorithm::Pointer plain = vrex_test::PlainTestAlgorithm::New();
    widget.setAlgorithm(plain);
    // The widget holds the algorithm although the table has nothing to show, so an empty table
    // does not mean that no algorithm is set.
    EXPECT_EQ(widget.getAlgorithm(), plain.GetPointer());
    EXPECT_EQ(view->model()->rowCount(), 0);
  }

  TEST(QvrexAlgorithmSettingsConfig, RealAlgorithmIsListedAndEditedThroughTheTable)
  {
    // The library's name is put together from the build's library directory, a fixed stem and the
    // extension the deployment reports, which keeps the test free of a platform's own suffix.
    const std::string path = std::string(CRG_LIBRARY_DIR) + "/crgx-0-14_VREX_MultiModal_rigid_default" +
                             crg::deployment::getDeploymentDLLExtension();
    // The handle is declared before the algorithm, so it is destroyed after it. The algorithm's
    // code lies in the loaded library, hence this order must stay.
    const auto handle = crg::deployment::openDeploymentDLL(path);
    RegistrationAlgorithmBase::Pointer algorithm = crg::deployment::getRegistrationAlgorithm(handle);
    // A cross cast from the algorithm base to the property facet. The raw pointer owns nothing and
    // is valid only as long as the algorithm pointer above holds the object.
    auto* facet = dynamic_cast<crg::algorithm::facet::MetaPropertyAlgorithmInterface*>(algorithm.GetPointer());
    ASSERT_NE(facet, nullptr);
    const auto infos = facet->getPropertyInfos();
    ASSERT_FALSE(infos.empty());

    QvrexAlgorithmSettingsConfig widget;
    QTableView* view = tableOf(widget);
    QAbstractItemModel* source = sourceOf(view);
    ASSERT_NE(source, nullptr);
    // The testers are attached before the algorithm is set, so the reset it causes is checked on
    // the source as well as on the proxy. In Fatal mode a broken model rule aborts the run instead
    // of only being logged.
    QAbstractItemModelTester sourceTester(source, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester viewTester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Taken while the widget holds nothing. The count must rise by exactly one now and be back at
    // this value after setAlgorithm(nullptr) at the end, which shows that no reference is left
    // behind.
    const long referencesBefore = algorithm->GetReferenceCount();
    widget.setAlgorithm(algorithm);
    EXPECT_EQ(algorithm->GetReferenceCount(), referencesBefore + 1) << "the widget holds the algorithm";
    EXPECT_TRUE(view->isWindowModified());

    ASSERT_EQ(source->rowCount(), static_cast<int>(infos.size()));
    for (int row = 0; row < source->rowCount(); ++row)
    {
      // Source rows follow the facet's list one to one; only the proxy reorders them.
      EXPECT_EQ(source->index(row, 0).data().toString().toStdString(), infos[row]->getName());
    }
    EXPECT_EQ(view->model()->rowCount(), source->rowCount());
    // The table starts sorted A to Z by property name.
    std::vector<std::string> shown;
    // The names are folded to lower case because std::is_sorted compares plain bytes, in which "Z"
    // comes before "a"; the check is thus for an order that ignores case.
    for (int row = 0; row < view->model()->rowCount(); ++row)
      shown.push_back(view->model()->index(row, 0).data().toString().toLower().toStdString());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << ::testing::PrintToString(shown);
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), "Property");
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), "Value");

    widget.show();
    // The window has to be shown and active before the clicks below, since the editor is found
    // later through the application's focus widget.
    QApplication::setActiveWindow(&widget);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

    // Double click on the value cell, type over the selected value, Enter.
    const int row = viewRow(view, "NumberOfIterations");
    ASSERT_GE(row, 0);
    const QModelIndex cell = view->model()->index(row, 1);
    ASSERT_TRUE(cell.flags() & Qt::ItemIsEditable);
    // Scrolling comes first: the rectangle of a cell out of sight would lie outside the viewport,
    // and the clicks would miss it.
    view->scrollTo(cell);
    const QPoint centre = view->visualRect(cell).center();
    // Made only after the algorithm was set, so the reset of that call is not counted and the edit
    // must bring the count from 0 to 1.
    QSignalSpy resets(source, &QAbstractItemModel::modelReset);
    // Clicks go to the viewport, not to the view: the viewport receives an item view's mouse
    // events, and visualRect gives its coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "the standard editor of a 64-bit unsigned value";
    QTest::keyClicks(editor, "250");
    QTest::keyClick(editor, Qt::Key_Return);
    // The standard delegate commits Enter through a queued call.
    for (int wait = 0; wait < 250 && resets.count() == 0; ++wait)
    {
      QTest::qWait(20);
    }

    const auto property = facet->getProperty("NumberOfIterations");
    ASSERT_TRUE(property);
    // The algorithm keeps an unsigned long while the table hands out a qulonglong, so each side is
    // checked in its own type. The cast to a reference throws if the property has another type.
    EXPECT_EQ(dynamic_cast<const crg::core::MetaProperty<unsigned long>&>(*property).getValue(), 250ul);
    EXPECT_EQ(resets.count(), 1) << "an accepted edit re-reads every row";
    EXPECT_EQ(source->rowCount(), static_cast<int>(infos.size()));
    // The accepted edit reset the model, which invalidates the index taken before it; row and
    // index are therefore fetched again.
    const int rowAfter = viewRow(view, "NumberOfIterations");
    ASSERT_GE(rowAfter, 0);
    EXPECT_EQ(view->model()->index(rowAfter, 1).data(), QVariant(qulonglong(250)));

    // A text that is no number is refused by the table's editor path too.
    const QModelIndex again = view->model()->index(rowAfter, 1);
    EXPECT_FALSE(view->model()->setData(again, "many", Qt::EditRole));
    // Still the one reset of the accepted edit: a refused value does not make the table read its
    // rows again.
    EXPECT_EQ(resets.count(), 1);

    widget.setAlgorithm(nullptr);
    EXPECT_EQ(algorithm->GetReferenceCount(), referencesBefore);
    EXPECT_EQ(view->model()->rowCount(), 0);
  }

  TEST(QvrexAlgorithmSettingsConfig, SameAlgorithmIsNotShownAnew)
  {
    vrex_test::ParameterTestAlgorithm::Pointer algorithm = vrex_test::ParameterTestAlgorithm::New();
    QvrexAlgorithmSettingsConfig widget;
    QTableView* view = tableOf(widget);
    QAbstractItemModel* source = sourceOf(view);
    QAbstractItemModelTester tester(source, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(source, &QAbstractItemModel::modelReset);

    widget.setAlgorithm(static_cast<RegistrationAlgorithmBase*>(algorithm));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(source->rowCount(), 13);

    // The algorithm gains a parameter behind the table's back: setting it again keeps the stale list.
    algorithm->withExtra = true;
    // The same pointer as before leaves the model untouched: no second reset, and still 13 rows
    // although the algorithm now offers 14.
    widget.setAlgorithm(static_cast<RegistrationAlgorithmBase*>(algorithm));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(source->rowCount(), 13);

    vrex_test::ParameterTestAlgorithm::Pointer other = vrex_test::ParameterTestAlgorithm::New();
    // Going over another algorithm forces the reload. The resets add up to 1 for the first call, 0
    // for the repeated one and 1 for each of these two, which makes 3, and the extra parameter
    // then gives 13 + 1 = 14 rows.
    widget.setAlgorithm(static_cast<RegistrationAlgorithmBase*>(other));
    widget.setAlgorithm(static_cast<RegistrationAlgorithmBase*>(algorithm));
    EXPECT_EQ(resets.count(), 3);
    EXPECT_EQ(source->rowCount(), 14);
    EXPECT_EQ(widget.getAlgorithm(), algorithm.GetPointer());
  }

  TEST(QvrexAlgorithmSettingsConfig, FormTextsTranslateInTheFormsContext)
  {
    // The translator is made before the widget, so the texts fetched while the form is built
    // already come out in brackets. The name passed is the translation context and has to match
    // the one the form uses.
    vrex_test::BracketTranslator translator("QvrexAlgorithmSettingsConfig");
    QvrexAlgorithmSettingsConfig widget;
    auto* tabs = widget.findChild<QTabWidget*>("tabWidget");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(widget.windowTitle(), "[Form]");
    EXPECT_EQ(tabs->tabText(0), "[Properties]");
    EXPECT_EQ(tabs->tabToolTip(1), "[Configuration of the multi resolution scheme of an algorithm.]");
  }
}
