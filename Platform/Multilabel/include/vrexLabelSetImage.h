#ifndef VREXLABELSETIMAGE_H
#define VREXLABELSETIMAGE_H

#include "vrexLabel.h"
#include "vrexMultilabelExports.h"

#include <vrexImage.h>

#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace vrex
{
// A segmentation: several layers of unsigned short label values over one
// image geometry and time geometry, each layer (group) with the labels
// defined on it. Label values are unique over all groups; 0 marks
// unlabelled pixels.
//
// The image buffer that the Image interface shows (GetVolumeData,
// SetVolume, ImageTimeSelector, ImageToItk, GetVtkImageData) is the active
// layer's. SetActiveLayer swaps the layers by copying: the active layer's
// pixels always live in the image's own buffer, the others in one block per
// layer, so views of the image show whichever layer is active.
//
// Initialising through the Image base interface (which this class cannot
// intercept) leaves one layer: the other layers no longer fit and are
// dropped, with their labels, at the next layer operation.
//
// Thread rule: as for images; layers and labels are changed by one thread
// while no other reads the label set.
class VREXMULTILABEL_EXPORT LabelSetImage : public Image
{
public:
  vrexClassMacro(LabelSetImage, Image);
  vrexNewMacro(Self);
  // Deep copy of every layer and label, the active layer and active label.
  vrexCloneMacro(Self);

  using LabelValueType = Label::LabelValueType;
  using LabelValueVectorType = std::vector<LabelValueType>;
  using GroupIndex = unsigned int;
  using LabelVector = std::vector<Label::Pointer>;
  using ConstLabelVector = std::vector<Label::ConstPointer>;

  // Scalar unsigned short, the pixel type of every label set.
  static PixelType GetLabelPixelType();

  // Geometry, time geometry and sizes of other with one zero layer and no
  // labels (the pixel type is the label pixel type whatever other's is).
  // Throws vrex::Exception for a null or uninitialised image.
  void Initialize(const Image* other);
  // As Image::Initialize, with one zero layer and no labels; a pixel type
  // other than GetLabelPixelType() or more than one channel is refused with
  // vrex::Exception.
  void Initialize(const PixelType& type,
                  unsigned int dimension,
                  const unsigned int* dimensions,
                  unsigned int channels = 1);
  void Initialize(const PixelType& type, const TimeGeometry& geometry, unsigned int channels = 1, int timeSteps = -1);
  void InitializeByItkMetaData(const PixelType& type,
                               unsigned int dimension,
                               const std::size_t* size,
                               const double* origin,
                               const double* spacing,
                               const double* direction,
                               unsigned int channels = 1);
  template <class TItkImage>
  void InitializeByItk(const TItkImage* itkImage, unsigned int channels = 1)
  {
    static_assert(std::is_same<typename TItkImage::PixelType, LabelValueType>::value,
                  "label sets hold unsigned short label values");
    Image::InitializeByItk(itkImage, channels);
    ResetLayers();
  }

  unsigned int GetNumberOfLayers() const;
  // Adds an empty (zero) layer whose group gets copies of labels; returns
  // its index. Throws vrex::Exception (adding nothing) when a label value is
  // 0 or already defined.
  GroupIndex AddLayer(ConstLabelVector labels = {});
  // Throws vrex::Exception for a layer that does not exist.
  void SetActiveLayer(unsigned int layer);
  unsigned int GetActiveLayer() const { return m_ActiveLayer; }
  // The pixels of one time step of a layer (the image's own volume for the
  // active layer). Throws vrex::Exception for an invalid layer or step.
  ImageDataItem::Pointer GetLayerVolumeData(unsigned int layer, int t = 0) const;
  // A plain image with a copy of the layer's pixels and this geometry.
  Image::Pointer GetLayerImage(unsigned int layer) const;

  // Null when no label has the value.
  Label* GetLabel(LabelValueType value);
  const Label* GetLabel(LabelValueType value) const;
  bool ExistLabel(LabelValueType value) const { return GetLabel(value) != nullptr; }
  // Ascending.
  LabelValueVectorType GetAllLabelValues() const;
  // Ascending; throws vrex::Exception for a group that does not exist.
  LabelValueVectorType GetLabelValuesByGroup(GroupIndex group) const;
  // Throws vrex::Exception for a value no label has.
  GroupIndex GetGroupIndexOfLabel(LabelValueType value) const;
  // The group's labels in the order they were added; throws
  // vrex::Exception for a group that does not exist.
  ConstLabelVector GetConstLabelsByGroup(GroupIndex group) const;
  // The labels of the values, in the given order. A value no label has is
  // refused with vrex::Exception, or skipped with ignoreMissing.
  ConstLabelVector GetConstLabelsByValue(const LabelValueVectorType& values, bool ignoreMissing = false) const;
  // The group's labels become copies of labels; pixels are not touched.
  // Throws vrex::Exception (changing nothing) for an invalid group, a value
  // 0, a value given twice or a value defined in another group.
  void ReplaceGroupLabels(GroupIndex group, const ConstLabelVector& labels);
  // Adds the label object itself to the group. Throws vrex::Exception for a
  // null label, a value 0 or already defined, or an invalid group.
  void AddLabel(Label* label, GroupIndex group);
  // Removes the label and sets its pixels in its layer to 0. A value no
  // label has is ignored.
  void RemoveLabel(LabelValueType value);

  // Null when none is set (or the active label was removed).
  Label* GetActiveLabel();
  const Label* GetActiveLabel() const;
  // Throws vrex::Exception for a value no label has; does not change the
  // active layer.
  void SetActiveLabel(LabelValueType value);

  // Every layer grows by zero time steps.
  void Expand(unsigned int timeSteps) override;

protected:
  LabelSetImage();
  LabelSetImage(const LabelSetImage& other);
  ~LabelSetImage() override;
  void PrintSelf(std::ostream& os, itk::Indent indent) const override;

private:
  LabelSetImage& operator=(const LabelSetImage&) = delete;

  // One zero layer, no labels, no active label.
  void ResetLayers();
  // Drops the inactive layers when the image no longer has the size and
  // pixel type they were made for.
  void EnsureLayersFit();
  bool LayersFit() const;
  void CheckLayer(unsigned int layer) const;
  void CheckGroup(GroupIndex group) const;
  // The label values of every group but ignoredGroup.
  std::set<LabelValueType> DefinedValues(const LabelVector* ignoredGroup) const;
  // Throws unless the labels may be defined now: none null, none 0, none
  // defined outside ignoredGroup, none twice ("Cannot <what> ...").
  void CheckNewValues(const ConstLabelVector& labels, const LabelVector* ignoredGroup, const std::string& what) const;
  std::size_t PixelsPerLayerVolume() const;
  ImageDataItem::Pointer NewLayerBlock() const;

  // Per layer: the inactive layers' pixels, all time steps in one block;
  // null for the active layer (its pixels are the image's).
  std::vector<ImageDataItem::Pointer> m_LayerBlocks;
  std::vector<LabelVector> m_Groups;
  unsigned int m_ActiveLayer = 0;
  LabelValueType m_ActiveLabelValue = Label::UnlabeledValue;
  // What the layer blocks were made for.
  std::size_t m_LayerPixels = 0;
  std::size_t m_LayerTimeSteps = 0;
};
} // namespace vrex

#endif
