#ifndef VREX_FIT_TABLE_TEST_SUPPORT_H
#define VREX_FIT_TABLE_TEST_SUPPORT_H

// Shared by the tests of the fit inspector's tables: small fits on constant images, bookmark sets,
// printf's formatting to compare with, a global C++ locale with a decimal comma, and the copy and
// save actions answered through their real dialogs.

#include "vrexItemViewTestSupport.h"
#include "vrexViewTestSupport.h"

#include <vrexModelFitInfo.h>
#include <vrexPointSet.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <locale>
#include <string>

namespace vrex::testing
{
  /** printf's text of the value in that format. */
  inline std::string Printf(const char* format, double value)
  {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
  }

  /** A 3D image of 4 x 4 x 4 unit voxels from (0, 0, 0), every voxel the value. */
  inline Image::Pointer ConstantVolume(double value)
  {
    const unsigned int size[3] = { 4, 4, 4 };
    return MakeVolumeOn(nullptr, size, [value](unsigned int, unsigned int, unsigned int) { return value; });
  }

  struct TestParameter
  {
    std::string name;
    modelFit::Parameter::Type type;
    double value;
  };

  inline modelFit::ModelFitInfo::Pointer MakeFit(const std::string& name, const std::string& uid,
                                                 const std::vector<TestParameter>& parameters,
                                                 const std::map<std::string, std::vector<double>>& statics = {})
  {
    auto fit = modelFit::ModelFitInfo::New();
    fit->fitName = name;
    fit->uid = uid;
    for (const auto& parameter : parameters)
    {
      auto entry = modelFit::Parameter::New();
      entry->name = parameter.name;
      entry->type = parameter.type;
      entry->image = ConstantVolume(parameter.value);
      fit->AddParameter(entry);
    }
    for (const auto& [key, values] : statics)
    {
      fit->staticParamMap.Add(key, values);
    }
    return fit;
  }

  inline PointSet::Pointer MakeBookmarks(const std::vector<Point3D>& points)
  {
    auto bookmarks = PointSet::New();
    for (const auto& point : points)
    {
      bookmarks->InsertPoint(point, 0);
    }
    return bookmarks;
  }

  inline Point3D MakePoint(double x, double y, double z)
  {
    Point3D point;
    point[0] = x;
    point[1] = y;
    point[2] = z;
    return point;
  }

  /** A numpunct with a decimal comma: a global C++ locale unlike the C locale, without needing a
   * generated system locale. */
  struct CommaDecimalPoint : std::numpunct<char>
  {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };

  /** While it lives, the global C++ locale has a decimal comma. */
  class CommaLocale
  {
  public:
    CommaLocale()
      : m_Previous(std::locale::global(std::locale(std::locale::classic(), new CommaDecimalPoint)))
    {
    }
    ~CommaLocale() { std::locale::global(m_Previous); }

  private:
    std::locale m_Previous;
  };

  /** What a critical message box said. */
  struct Told
  {
    QString title;
    QString text;
  };

  /** Answers the next file dialog with the path, or cancels it for an empty path. */
  inline void AnswerFileDialog(const QString& path)
  {
    WhenModal<QFileDialog>([path](QFileDialog* dialog) {
      if (path.isEmpty())
      {
        dialog->reject();
        return;
      }
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText(path);
      static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept reads the typed name
    });
  }

  /** Records the next message box (it must be a critical one) and closes it with OK. */
  inline void RecordMessageBox(Told& told)
  {
    WhenModal<QMessageBox>([&told](QMessageBox* box) {
      EXPECT_EQ(box->icon(), QMessageBox::Critical);
      told = { box->windowTitle(), box->text() };
      box->accept();
    });
  }

  inline void ClickButton(QWidget* widget, const char* name)
  {
    auto* button = widget->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }

  inline std::string ReadFile(const std::string& path)
  {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
} // namespace vrex::testing

#endif
