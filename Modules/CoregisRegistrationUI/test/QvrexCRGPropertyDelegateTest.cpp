// The property delegate in a real table view over a standard item model with
// int, float, double, string-list and edit-less cells: the editor of every
// cell, the values written back, commits on key release, and the lines the
// delegate writes to standard output.
#include "QvrexCRGPropertyDelegate.h"

#include "crgTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <memory>

namespace
{
  /** A cell whose display value and edit value differ: either a choice (edit value: the entries,
   * display: the chosen one) or an edit-less cell (display text only). Keeps what was written. */
  class SplitItem : public QStandardItem
  {
  public:
    SplitItem(const QString& shown, const QVariant& edit) : m_Shown(shown), m_Edit(edit) {}
    // A plain QStandardItem keeps one value for both the display and the edit role. Splitting them
    // here lets a cell show "beta" while it offers the whole list for editing.
    QVariant data(int role) const override
    {
      if (role == Qt::DisplayRole)
        return m_Shown;
      if (role == Qt::EditRole)
        return m_Edit;
      return QStandardItem::data(role);
    }
    // Keeps the variant exactly as the delegate passed it, so tests can check its type too. The
    // list of choices in the edit value stays as it is, only the shown text follows. Writes with
    // other roles are dropped.
    void setData(const QVariant& value, int role) override
    {
      if (role == Qt::EditRole)
      {
        written = value;
        m_Shown = value.toString();
        emitDataChanged();
      }
    }
    // Invalid until the first write with the edit role, which lets a test tell "never written"
    // from "written as empty text".
    QVariant written;

  private:
    QString m_Shown;
    QVariant m_Edit;
  };

  // The constants serve directly as row numbers, so their order and number must fit the five rows
  // of the fixture's model.
  enum Row
  {
    IntRow,
    FloatRow,
    DoubleRow,
    ChoiceRow,
    LabelRow
  };

  struct QvrexCRGPropertyDelegateInTable : ::testing::Test
  {
    QStandardItemModel model{5, 1};
    QTableView view;
    // The view is the delegate's parent and deletes it; setItemDelegate alone would not take
    // ownership.
    QvrexCRGPropertyDelegate* delegate = new QvrexCRGPropertyDelegate(&view);
    // Owned by the model once SetUp has placed it there. The pointer is kept so that tests can
    // look at what was written.
    SplitItem* choice = new SplitItem("beta", QStringList{"alpha", "beta", "gamma"});

    void SetUp() override
    {
      model.setItem(IntRow, 0, new QStandardItem);
      model.setData(model.index(IntRow, 0), 5, Qt::EditRole);
      model.setItem(FloatRow, 0, new QStandardItem);
      // fromValue keeps the value a float. A bare 1.5 would be stored as a double, as in the next
      // row, and the delegate treats the two types differently.
      model.setData(model.index(FloatRow, 0), QVariant::fromValue(1.5f), Qt::EditRole);
      model.setItem(DoubleRow, 0, new QStandardItem);
      model.setData(model.index(DoubleRow, 0), 2.5, Qt::EditRole);
      model.setItem(ChoiceRow, 0, choice);
      model.setItem(LabelRow, 0, new SplitItem("read only", QVariant()));
      view.setModel(&model);
      view.setItemDelegate(delegate);
      view.show();
      // Keys typed into an editor need an active, exposed window, so this comes before any test
      // opens a cell.
      QApplication::setActiveWindow(&view);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Opens the editor the way the view does, including the delegate's event filter and the
    // filling from the model, and returns the widget placed on the cell. Null if the view opened
    // none.
    QWidget* Open(int row)
    {
      const QModelIndex index = model.index(row, 0);
      view.setCurrentIndex(index);
      view.edit(index);
      return view.indexWidget(index);
    }
  };

  TEST_F(QvrexCRGPropertyDelegateInTable, EveryCellGetsItsEditor)
  {
    auto* intEditor = qobject_cast<QSpinBox*>(Open(IntRow));
    ASSERT_NE(intEditor, nullptr);
    // A fresh QSpinBox only covers 0 to 99 and would clamp a cell's value to that, so the whole
    // int range has to be set explicitly.
    EXPECT_EQ(intEditor->minimum(), INT_MIN);
    EXPECT_EQ(intEditor->maximum(), INT_MAX);
    EXPECT_EQ(intEditor->singleStep(), 1);
    EXPECT_EQ(intEditor->value(), 5);

    auto* floatEditor = qobject_cast<QDoubleSpinBox*>(Open(FloatRow));
    ASSERT_NE(floatEditor, nullptr);
    EXPECT_EQ(floatEditor->decimals(), 5);
    EXPECT_DOUBLE_EQ(floatEditor->singleStep(), 0.1);
    EXPECT_EQ(floatEditor->maximum(), double(FLT_MAX));
    EXPECT_EQ(floatEditor->minimum(), -double(FLT_MAX));
    EXPECT_DOUBLE_EQ(floatEditor->value(), 1.5);

    // A double is no float: the standard editor, as a plain styled delegate makes it.
    QWidget* doubleEditor = Open(DoubleRow);
    ASSERT_NE(doubleEditor, nullptr);
    QStyledItemDelegate standard;
    // A parentless editor made by Qt's own delegate for the same cell serves as the yardstick, so
    // no limit or class name of Qt has to be written down here. The unique_ptr deletes it, as it
    // has no parent to do so.
    std::unique_ptr<QWidget> reference(
      standard.createEditor(nullptr, QStyleOptionViewItem(), model.index(DoubleRow, 0)));
    ASSERT_NE(reference, nullptr);
    EXPECT_STREQ(doubleEditor->metaObject()->className(), reference->metaObject()->className());
    auto* doubleSpin = qobject_cast<QDoubleSpinBox*>(doubleEditor);
    ASSERT_NE(doubleSpin, nullptr);
    EXPECT_EQ(doubleSpin->maximum(), qobject_cast<QDoubleSpinBox*>(reference.get())->maximum());
    EXPECT_DOUBLE_EQ(doubleSpin->value(), 2.5);

    auto* comboEditor = qobject_cast<QComboBox*>(Open(ChoiceRow));
    ASSERT_NE(comboEditor, nullptr);
    EXPECT_FALSE(comboEditor->isEditable());
    ASSERT_EQ(comboEditor->count(), 3);
    EXPECT_EQ(comboEditor->itemText(2), "gamma");
    // The start entry comes from the display value, not from the list: "beta" is the second entry,
    // so an editor left on its first would be caught.
    EXPECT_EQ(comboEditor->currentText(), "beta") << "opens on the shown entry";

    auto* label = qobject_cast<QLabel*>(Open(LabelRow));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "read only");
  }

  TEST_F(QvrexCRGPropertyDelegateInTable, KeyReleaseCommitsAndLargeIntIsWrittenExactly)
  {
    auto* editor = qobject_cast<QSpinBox*>(Open(IntRow));
    ASSERT_NE(editor, nullptr);
    QSignalSpy commits(delegate, &QAbstractItemDelegate::commitData);
    // With the old 5 selected, the typed 9 replaces it; otherwise the digits would be joined.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_9);
    // The release of the first key has already written its value.
    EXPECT_GE(commits.count(), 1);
    // Neither Enter nor a change of focus has happened yet, so the value can only have come from
    // the key release.
    EXPECT_EQ(model.data(model.index(IntRow, 0), Qt::EditRole), QVariant(9));

    editor->selectAll();
    // 20000001 is odd and above 2^24 = 16777216, from where on a float no longer holds every whole
    // number. A detour through float would write 20000000.
    QTest::keyClicks(editor, "20000001");
    const QVariant written = model.data(model.index(IntRow, 0), Qt::EditRole);
    EXPECT_EQ(written.userType(), QMetaType::Int);
    EXPECT_EQ(written.toInt(), 20000001);
  }

  TEST_F(QvrexCRGPropertyDelegateInTable, ComboWritesTheChosenText)
  {
    auto* editor = qobject_cast<QComboBox*>(Open(ChoiceRow));
    ASSERT_NE(editor, nullptr);
    // One step down from "beta" gives "gamma", and the release of the key is enough to write it.
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(editor->currentText(), "gamma");
    EXPECT_EQ(choice->written.userType(), QMetaType::QString) << "one text, not a list";
    EXPECT_EQ(choice->written.toString(), "gamma");
    EXPECT_EQ(model.data(model.index(ChoiceRow, 0), Qt::DisplayRole).toString(), "gamma");
  }

  // Filling an editor and writing its value back print nothing: the
  // delegate's work is no business of standard output.
  TEST_F(QvrexCRGPropertyDelegateInTable, WritesNothingToStandardOutput)
  {
    for (const int row : {IntRow, FloatRow, ChoiceRow, LabelRow})
    {
      SCOPED_TRACE(row);
      std::unique_ptr<QWidget> editor(delegate->createEditor(&view, QStyleOptionViewItem(), model.index(row, 0)));
      ASSERT_NE(editor, nullptr);
      // Capturing starts after the editor was made and ends with the loop pass, so it covers just
      // the filling and the writing back.
      crg::testing::CoutCapture capture;
      delegate->setEditorData(editor.get(), model.index(row, 0));
      delegate->setModelData(editor.get(), &model, model.index(row, 0));
      // The message behind the check is evaluated only on failure, when there is at least one
      // line, so front() is not called on an empty list.
      EXPECT_TRUE(capture.Lines().empty()) << capture.Lines().front();
    }

    std::unique_ptr<QWidget> editor(delegate->createEditor(&view, QStyleOptionViewItem(), model.index(FloatRow, 0)));
    // 0.25 is exact in binary and fits the editor's five decimals, so the float read back can be
    // compared without a tolerance.
    qobject_cast<QDoubleSpinBox*>(editor.get())->setValue(0.25);
    crg::testing::CoutCapture capture;
    delegate->setModelData(editor.get(), &model, model.index(FloatRow, 0));
    EXPECT_TRUE(capture.Lines().empty());
    const QVariant written = model.data(model.index(FloatRow, 0), Qt::EditRole);
    EXPECT_EQ(written.userType(), QMetaType::Float);
    EXPECT_EQ(written.toFloat(), 0.25f);
  }

  TEST_F(QvrexCRGPropertyDelegateInTable, ColourIsTakenFromTheEditorsButtonColour)
  {
    // The delegate chooses by the type the cell holds, so the cell first gets a colour. Red
    // differs from the picker's colour, which makes the write visible.
    model.setData(model.index(DoubleRow, 0), QColor(Qt::red), Qt::EditRole);
    QWidget picker;
    QPalette palette = picker.palette();
    palette.setColor(QPalette::Button, QColor(10, 20, 30));
    picker.setPalette(palette);
    delegate->setModelData(&picker, &model, model.index(DoubleRow, 0));
    EXPECT_EQ(model.data(model.index(DoubleRow, 0), Qt::EditRole).value<QColor>(), QColor(10, 20, 30));

    // An edit-less cell takes nothing.
    QLabel label;
    delegate->setModelData(&label, &model, model.index(LabelRow, 0));
    // The cast holds because SetUp put a SplitItem into this row. An invalid variant here means
    // that no value was written.
    EXPECT_FALSE(static_cast<SplitItem*>(model.item(LabelRow))->written.isValid());
  }

  TEST_F(QvrexCRGPropertyDelegateInTable, EventFilterCommitsButNeverConsumes)
  {
    QSpinBox box;
    QSignalSpy commits(delegate, &QAbstractItemDelegate::commitData);
    struct Case
    {
      QEvent::Type type;
      bool commits;
    };
    const Case cases[] = {{QEvent::KeyRelease, true}, {QEvent::FocusIn, true}, {QEvent::MouseButtonRelease, true},
                          {QEvent::KeyPress, false}, {QEvent::FocusOut, false}, {QEvent::Paint, false}};
    for (const Case& c : cases)
    {
      const int before = commits.count();
      QEvent event(c.type);
      // eventFilter is protected in the delegate's Qt base class but public in QObject. The cast
      // makes it callable, and the virtual call still reaches the delegate's own version. False
      // lets the event go on to the editor.
      EXPECT_FALSE(static_cast<QObject*>(delegate)->eventFilter(&box, &event)) << c.type;
      EXPECT_EQ(commits.count(), before + (c.commits ? 1 : 0)) << c.type;
    }
    QEvent release(QEvent::KeyRelease);
    // commitData carries a widget, so for a plain QObject there is nothing to commit, even with an
    // event type that otherwise does.
    QObject notAWidget;
    const int before = commits.count();
    EXPECT_FALSE(static_cast<QObject*>(delegate)->eventFilter(&notAWidget, &release));
    EXPECT_EQ(commits.count(), before);
  }

  TEST_F(QvrexCRGPropertyDelegateInTable, SlotsCommitAndCloseTheirSender)
  {
    QSpinBox spinBox;
    QComboBox comboBox;
    // Filled before the connection is made: the first entry added to an empty combo box moves its
    // index from -1 to 0, and that signal would count as a commit too many.
    comboBox.addItems({"a", "b"});
    QPushButton button;
    // Connections by name are checked only at run time. A renamed slot would still compile and
    // show up as a missing commit below.
    QObject::connect(&spinBox, SIGNAL(textChanged(QString)), delegate, SLOT(SpinBoxValueChanged(QString)));
    QObject::connect(&comboBox, SIGNAL(currentIndexChanged(int)), delegate, SLOT(ComboBoxCurrentIndexChanged(int)));
    QObject::connect(&button, SIGNAL(clicked()), delegate, SLOT(commitAndCloseEditor()));

    QSignalSpy commits(delegate, &QAbstractItemDelegate::commitData);
    std::vector<std::pair<QWidget*, QAbstractItemDelegate::EndEditHint>> closes;
    QObject::connect(delegate, &QAbstractItemDelegate::closeEditor,
                     [&closes](QWidget* editor, QAbstractItemDelegate::EndEditHint hint) { closes.emplace_back(editor, hint); });
    // Each action changes its widget once and so fires a single signal: the text from 0 to 3, the
    // index from 0 to 1, and one click. Setting a value already present would fire none.
    spinBox.setValue(3);
    comboBox.setCurrentIndex(1);
    button.click();
    ASSERT_EQ(commits.count(), 3);
    ASSERT_EQ(closes.size(), 3u);
    const QList<QWidget*> senders{&spinBox, &comboBox, &button};
    for (int i = 0; i < 3; ++i)
    {
      // The slots receive a text, an index or nothing, but no widget. The editor they report must
      // be the one that sent the signal, in the order of the three actions.
      EXPECT_EQ(commits[i][0].value<QWidget*>(), senders[i]);
      EXPECT_EQ(closes[i].first, senders[i]);
      // NoHint tells the view just to close the editor, without opening the one of a neighbouring
      // cell.
      EXPECT_EQ(closes[i].second, QAbstractItemDelegate::NoHint);
    }
  }
}
