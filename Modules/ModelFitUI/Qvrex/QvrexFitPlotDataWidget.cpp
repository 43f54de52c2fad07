/*
 * Shows the fit curves as a table and exports that table as comma-separated text. Setters and
 * getters pass straight through to the model, which holds the data; the widget has no copy of its
 * own. Both buttons hand BuildText to a shared helper as a callback, together with one set of
 * dialog texts, so the clipboard and the file get their text from the same place.
 */
#include "QvrexFitPlotDataWidget.h"

#include "QvrexFitPlotDataModel.h"
#include "ui_QvrexFitPlotDataWidget.h"
#include "vrexModelFitTableExport.h"

#include <QPushButton>

QvrexFitPlotDataWidget::QvrexFitPlotDataWidget(QWidget* parent)
  : QWidget(parent)
  , m_Controls(new Ui::QvrexFitPlotDataWidget)
{
  m_Controls->setupUi(this);
  m_InternalModel = new QvrexFitPlotDataModel(this);
  m_Controls->tablePlotData->setModel(m_InternalModel);
  connect(m_Controls->btnCopyResultsToClipboard, &QPushButton::clicked, this,
          &QvrexFitPlotDataWidget::OnClipboardResultsButtonClicked);
  connect(m_Controls->btnSaveToFile, &QPushButton::clicked, this, &QvrexFitPlotDataWidget::OnExportClicked);
}

// Defined here and not in the header because the unique_ptr needs the complete Ui class to delete
// it, and the header only declares that class.
QvrexFitPlotDataWidget::~QvrexFitPlotDataWidget() = default;

const vrex::ModelFitPlotData* QvrexFitPlotDataWidget::GetPlotData() const
{
  return m_InternalModel->GetPlotData();
}

const std::string& QvrexFitPlotDataWidget::GetXName() const
{
  return m_InternalModel->GetXName();
}

void QvrexFitPlotDataWidget::SetPlotData(const vrex::ModelFitPlotData* data)
{
  m_InternalModel->SetPlotData(data);
}

void QvrexFitPlotDataWidget::SetXName(const std::string& xName)
{
  m_InternalModel->SetXName(xName);
}

std::string QvrexFitPlotDataWidget::BuildText() const
{
  // The plot data table has no child rows.
  return vrex::modelFitUI::TableToCsv(*m_InternalModel, "");
}

namespace
{
  vrex::modelFitUI::TableExportTexts PlotDataExportTexts()
  {
    // The braces fill the result by position, so these texts must stay in the order
    // TableExportTexts expects.
    return { QvrexFitPlotDataWidget::tr("Save plot data to csv file"),
             QvrexFitPlotDataWidget::tr("Cannot export plot data!"),
             QvrexFitPlotDataWidget::tr("No file selected!"),
             QvrexFitPlotDataWidget::tr("Cannot export pixel dump. Please selected a file."),
             QvrexFitPlotDataWidget::tr("Cannot create/open selected file!"),
             QvrexFitPlotDataWidget::tr(
               "Cannot open or create the selected file. Export will be aborted. Selected file name: ") };
  }
} // namespace

void QvrexFitPlotDataWidget::OnExportClicked()
{
  vrex::modelFitUI::SaveTableText(this, [this]() { return BuildText(); }, PlotDataExportTexts());
}

void QvrexFitPlotDataWidget::OnClipboardResultsButtonClicked()
{
  vrex::modelFitUI::CopyTableText(this, [this]() { return BuildText(); }, PlotDataExportTexts());
}
