/*
 * Holds the chosen image and ROI nodes and turns them into the pairs that a pass works through.
 * The setters end in ReplaceList, which may ask for a pass, and the pass reads the lists back
 * through GetAllImageROICombinations. Both sides take the data mutex, so it must be free when a
 * pass starts.
 */
#include "QvrexImageAndRoiDataGeneratorBase.h"

#include <algorithm>

namespace
{
QvrexImageAndRoiDataGeneratorBase::ConstNodeVector ToConst(const QvrexImageAndRoiDataGeneratorBase::NodeVector& nodes)
{
  return QvrexImageAndRoiDataGeneratorBase::ConstNodeVector(nodes.begin(), nodes.end());
}

bool Lists(const QvrexImageAndRoiDataGeneratorBase::ConstNodeVector& list, const vrex::DataNode* node)
{
  return std::find(list.begin(), list.end(), node) != list.end();
}
} // namespace

QvrexImageAndRoiDataGeneratorBase::~QvrexImageAndRoiDataGeneratorBase() = default;

QvrexImageAndRoiDataGeneratorBase::ConstNodeVector QvrexImageAndRoiDataGeneratorBase::GetImageNodes() const
{
  return m_ImageNodes;
}

QvrexImageAndRoiDataGeneratorBase::ConstNodeVector QvrexImageAndRoiDataGeneratorBase::GetROINodes() const
{
  return m_ROINodes;
}

void QvrexImageAndRoiDataGeneratorBase::ReplaceList(ConstNodeVector& list, const ConstNodeVector& nodes)
{
  // Compares node pointers, so modified data inside the same nodes does not count as a new list.
  if (list == nodes)
  {
    return;
  }
  {
    // The inner block releases the mutex before the pass below, which locks it again; as it is not
    // recursive, holding it would deadlock.
    std::lock_guard<std::mutex> lock(m_DataMutex);
    list = nodes;
  }
  if (m_AutoUpdate)
  {
    EnsureRecheckingAndGeneration();
  }
}

void QvrexImageAndRoiDataGeneratorBase::SetImageNodes(const ConstNodeVector& imageNodes)
{
  ReplaceList(m_ImageNodes, imageNodes);
}

void QvrexImageAndRoiDataGeneratorBase::SetImageNodes(const NodeVector& imageNodes)
{
  SetImageNodes(ToConst(imageNodes));
}

void QvrexImageAndRoiDataGeneratorBase::SetROINodes(const ConstNodeVector& roiNodes)
{
  ReplaceList(m_ROINodes, roiNodes);
}

void QvrexImageAndRoiDataGeneratorBase::SetROINodes(const NodeVector& roiNodes)
{
  SetROINodes(ToConst(roiNodes));
}

bool QvrexImageAndRoiDataGeneratorBase::ChangedNodeIsRelevant(const vrex::DataNode* changedNode) const
{
  if (!m_AutoUpdate || changedNode == nullptr)
  {
    return false;
  }
  bool listed = false;
  {
    std::lock_guard<std::mutex> lock(m_DataMutex);
    listed = Lists(m_ImageNodes, changedNode) || Lists(m_ROINodes, changedNode);
  }
  const vrex::BaseData* data = changedNode->GetData();
  // Compares the time of the data, not of the node, so renaming a node is not relevant. With the
  // last complete pass at time 50, data modified at 60 counts and data from 40 does not.
  return listed && data != nullptr && data->GetMTime() > m_GenerationTime.GetMTime();
}

QvrexDataGeneratorBase::InputPairVectorType QvrexImageAndRoiDataGeneratorBase::GetAllImageROICombinations() const
{
  std::lock_guard<std::mutex> lock(m_DataMutex);
  InputPairVectorType pairs;
  for (const auto& image : m_ImageNodes)
  {
    // Two images and three ROIs give six pairs; without ROIs the two images give two pairs with a
    // null ROI, and the loop below adds nothing.
    if (m_ROINodes.empty())
    {
      pairs.emplace_back(image, nullptr);
    }
    for (const auto& roi : m_ROINodes)
    {
      pairs.emplace_back(image, roi);
    }
  }
  return pairs;
}
