#ifndef QVREX_REG_EVAL_SETTINGS_WIDGET_H
#define QVREX_REG_EVAL_SETTINGS_WIDGET_H

#include "vrexCoregisRegistrationUIExports.h"

#include <vrexDataNode.h>

#include <QWidget>

#include <memory>

namespace Ui
{
class QvrexRegEvalSettingsWidget;
}

/** Edits how a registration evaluation node is drawn: its "coregis.RegEval.*" style, blend
 * factor, checkerboard count, wipe style and target-contour properties (renderer independent).
 * Every user change writes exactly the property concerned and emits SettingsChanged; loading a
 * node into the controls writes the same values back without a signal. The wipe buttons are not
 * loaded from a node: they keep the last choice made here. Without node the style choice is
 * disabled and the style groups are hidden. GUI thread only. */
class VREXCOREGISREGISTRATIONUI_EXPORT QvrexRegEvalSettingsWidget : public QWidget
{
  Q_OBJECT

public:
  explicit QvrexRegEvalSettingsWidget(QWidget* parent = nullptr);
  ~QvrexRegEvalSettingsWidget() override;

signals:
  void SettingsChanged(vrex::DataNode* node);

public slots:
  /** Binds the node (null unbinds) and loads its values; the node already bound is not
   * reloaded. */
  void SetNode(vrex::DataNode* node);

protected slots:
  void OnComboStyleChanged(int style);
  void OnBlend50Pushed();
  void OnBlendTargetPushed();
  void OnBlendMovingPushed();
  void OnBlendTogglePushed();
  void OnSlideBlendChanged(int value);
  void OnSpinBlendChanged(int value);
  void OnSpinCheckerChanged(int value);
  void OnWipeStyleChanged();
  void OnContourStyleChanged();

protected:
  void ConfigureControls();

private:
  void Changed();

  std::unique_ptr<Ui::QvrexRegEvalSettingsWidget> m_Controls;
  vrex::DataNode::Pointer m_spSelectedNode;
  bool m_InternalUpdate = false;
  bool m_InternalBlendUpdate = false;
};

#endif
