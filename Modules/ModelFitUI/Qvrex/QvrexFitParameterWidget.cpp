/*
 * Connects the parameter table to its model and to the copy and save buttons. The widget holds no
 * fit data: its getters and setters pass straight through to the model, whose resets refresh the
 * table view. Both buttons take their text from BuildText(), so clipboard and file receive the
 * same content, and they share one set of messages.
 */
#include "QvrexFitParameterWidget.h"

#include "ui_QvrexFitParameterWidget.h"
#include "vrexModelFitTableExport.h"

#include <QPushButton>

QvrexFitParameterWidget::QvrexFitParameterWidget(QWidget* parent)
  : QWidget(parent)
  , m_Controls(new Ui::QvrexFitParameterWidget)
{
  m_Controls->setupUi(this);
  // The widget is the Qt parent and deletes the model, hence the plain pointer. It is created
  // before any getter or setter can run, as these use it without a null test.
  m_InternalModel = new QvrexFitParameterModel(this);
  m_Controls->tableFitParameter->setModel(m_InternalModel);
  connect(m_Controls->btnCopyResultsToClipboard, &QPushButton::clicked, this,
          &QvrexFitParameterWidget::OnClipboardResultsButtonClicked);
  connect(m_Controls->btnSaveToFile, &QPushButton::clicked, this, &QvrexFitParameterWidget::OnExportClicked);
}

// Defined here because the unique pointer needs the complete Ui class to delete it, and the header
// merely declares that class.
QvrexFitParameterWidget::~QvrexFitParameterWidget() = default;

const QvrexFitParameterWidget::FitVectorType& QvrexFitParameterWidget::getFits() const
{
  return m_InternalModel->getFits();
}

vrex::Point3D QvrexFitParameterWidget::getCurrentPosition() const
{
  return m_InternalModel->getCurrentPosition();
}

const vrex::PointSet* QvrexFitParameterWidget::getPositionBookmarks() const
{
  return m_InternalModel->getPositionBookmarks();
}

void QvrexFitParameterWidget::setFits(const FitVectorType& fits)
{
  m_InternalModel->setFits(fits);
}

void QvrexFitParameterWidget::setCurrentPosition(const vrex::Point3D& currentPos)
{
  m_InternalModel->setCurrentPosition(currentPos);
}

void QvrexFitParameterWidget::setPositionBookmarks(const vrex::PointSet* bookmarks)
{
  m_InternalModel->setPositionBookmarks(bookmarks);
}

std::string QvrexFitParameterWidget::BuildText() const
{
  return vrex::modelFitUI::TableToCsv(*m_InternalModel, "Missing implementation for multiple fits.");
}

namespace
{
  // The texts are matched by position, so their order must follow the members of TableExportTexts.
  vrex::modelFitUI::TableExportTexts FitParameterExportTexts()
  {
    return { QvrexFitParameterWidget::tr("Save fit parameter to csv file"),
             QvrexFitParameterWidget::tr("Cannot export fit parameters!"),
             QvrexFitParameterWidget::tr("No file selected!"),
             QvrexFitParameterWidget::tr("Cannot export pixel dump. Please selected a file."),
             QvrexFitParameterWidget::tr("Cannot create/open selected file!"),
             QvrexFitParameterWidget::tr(
               "Cannot open or create the selected file. Export will be aborted. Selected file name: ") };
  }
} // namespace

void QvrexFitParameterWidget::OnExportClicked()
{
  // BuildText() is passed as a callable, so the helper makes the text itself and the case of
  // several fits is met inside it.
  vrex::modelFitUI::SaveTableText(this, [this]() { return BuildText(); }, FitParameterExportTexts());
}

void QvrexFitParameterWidget::OnClipboardResultsButtonClicked()
{
  vrex::modelFitUI::CopyTableText(this, [this]() { return BuildText(); }, FitParameterExportTexts());
}
