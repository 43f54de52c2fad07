#ifndef QVREXNODEDESCRIPTORMANAGER_H
#define QVREXNODEDESCRIPTORMANAGER_H

#include "QvrexNodeDescriptor.h"

#include <QList>

// The process-wide list of node descriptors. It owns the descriptors added
// to it. GetDescriptor gives the descriptor added last among those that
// accept the node (so that a specific descriptor added later overrides a
// general one), else the unknown-data descriptor. Built in: "Image",
// "LabelSetImage" (after "Image", so label sets get theirs) and
// "PointSet", with icons drawn for this toolkit. GUI thread only.
class VREXQTWIDGETS_EXPORT QvrexNodeDescriptorManager : public QObject
{
  Q_OBJECT

public:
  static QvrexNodeDescriptorManager* GetInstance();

  void AddDescriptor(QvrexNodeDescriptor* descriptor);
  void RemoveDescriptor(QvrexNodeDescriptor* descriptor);
  QvrexNodeDescriptor* GetDescriptor(const vrex::DataNode* node) const;
  QvrexNodeDescriptor* GetDescriptor(const QString& className) const;
  QvrexNodeDescriptor* GetUnknownDataNodeDescriptor() const;
  QList<QvrexNodeDescriptor*> GetDescriptors() const;

private:
  QvrexNodeDescriptorManager();
  ~QvrexNodeDescriptorManager() override;

  QvrexNodeDescriptor* m_Unknown;
  QList<QvrexNodeDescriptor*> m_Descriptors;
};

#endif
