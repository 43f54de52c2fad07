#ifndef VREXLABEL_H
#define VREXLABEL_H

#include "vrexMultilabelExports.h"

#include <vrexColor.h>
#include <vrexCommon.h>

#include <itkObject.h>

#include <string>

namespace vrex
{
// One label of a label-set image: the pixel value it stands for and how it
// is shown. An itk::Object, so that WeakPointer<Label> sees its deletion.
// The value 0 marks unlabelled pixels and is no label. Not synchronised:
// labels are edited in one thread while no other reads them.
class VREXMULTILABEL_EXPORT Label : public itk::Object
{
public:
  vrexClassMacro(Label, itk::Object);
  vrexNewMacro(Self);
  static Pointer New(unsigned short value, const std::string& name);
  // A copy of every field.
  vrexCloneMacro(Self);
  vrexThreadSafeUnRegisterMacro();

  using LabelValueType = unsigned short;
  static constexpr LabelValueType UnlabeledValue = 0;

  // Each setter calls Modified() only on a change.
  LabelValueType GetValue() const { return m_Value; }
  void SetValue(LabelValueType value);
  const std::string& GetName() const { return m_Name; }
  void SetName(const std::string& name);
  // The tracking ID given, or the value in decimal when none was given.
  std::string GetTrackingID() const;
  void SetTrackingID(const std::string& trackingID);
  // Components in [0, 1]; by default one of eight distinct colours chosen
  // by the value.
  const Color& GetColor() const { return m_Color; }
  void SetColor(const Color& color);
  // In [0, 1]; default 0.6.
  float GetOpacity() const { return m_Opacity; }
  void SetOpacity(float opacity);
  // Default true.
  bool GetVisible() const { return m_Visible; }
  void SetVisible(bool visible);
  // A locked label's pixels are not to be painted over; default false.
  bool GetLocked() const { return m_Locked; }
  void SetLocked(bool locked);

  static Color DefaultColor(LabelValueType value);

protected:
  Label();
  Label(const Label& other);
  ~Label() override;
  void PrintSelf(std::ostream& os, itk::Indent indent) const override;

private:
  Label& operator=(const Label&) = delete;

  LabelValueType m_Value = 1;
  std::string m_Name;
  std::string m_TrackingID;
  Color m_Color;
  float m_Opacity = 0.6f;
  bool m_Visible = true;
  bool m_Locked = false;
};
} // namespace vrex

#endif
