/*
 * Builds registration nodes that a mapper can draw without further setup. A test makes a
 * registration, changes the fields of a RegVisKeys it cares about and hands both to
 * RegistrationNode, which wraps the registration, puts it on a new node and has SetRegVisKeys turn
 * the fields into node properties. Fields that a test leaves alone still write their default, so
 * the set of keys is complete; a test for a missing key takes it off the node afterwards.
 */
#ifndef VREXREGVISTESTSUPPORT_H
#define VREXREGVISTESTSUPPORT_H

// Registration nodes for the display tests: translation registrations and
// the complete set of "coregis.RegVis.*" keys as the visualizer writes them.

#include "vrexCRGRegistrationWrapper.h"
#include "vrexRegVisColorStyleProperty.h"
#include "vrexRegVisDirectionProperty.h"
#include "vrexRegVisPropertyTags.h"

#include <crgNullRegistrationKernel.h>
#include <crgPreCachedRegistrationKernel.h>
#include <crgRegistration.h>

#include <vrexColorProperty.h>
#include <vrexDataNode.h>
#include <vrexGenericProperty.h>

#include <itkTranslationTransform.h>

namespace vrex::testing
{
  // Direct kernel moves by offset, inverse kernel by -offset.
  inline crg::core::Registration<3, 3>::Pointer TranslationRegistration(double dx, double dy, double dz)
  {
    auto registration = crg::core::Registration<3, 3>::New();
    auto direct = crg::core::PreCachedRegistrationKernel<3, 3>::New();
    auto inverse = crg::core::PreCachedRegistrationKernel<3, 3>::New();
    auto forward = itk::TranslationTransform<double, 3>::New();
    auto backward = itk::TranslationTransform<double, 3>::New();
    itk::TranslationTransform<double, 3>::OutputVectorType offset;
    offset[0] = dx;
    offset[1] = dy;
    offset[2] = dz;
    forward->SetOffset(offset);
    // The kernels need separate transforms because their offsets differ in sign: for (1, 2, 2) the
    // inverse gets (-1, -2, -2).
    backward->SetOffset(-offset);
    direct->setTransformModel(forward);
    inverse->setTransformModel(backward);
    registration->setDirectMapping(direct);
    registration->setInverseMapping(inverse);
    return registration;
  }

  // The defaults ask for a grid together with its start grid, in one uniform colour. Size 10 with
  // spacing 5 gives 10 / 5 = 2 intervals on each axis.
  struct RegVisKeys
  {
    bool grid = true;
    bool glyph = false;
    bool points = false;
    bool showStart = true;
    int frequency = 1;
    Vector3D size = Vector3D(10.0, 10.0, 10.0);
    Vector3D spacing = Vector3D(5.0, 5.0, 5.0);
    Point3D origin = Point3D(0.0, 0.0, 0.0);
    unsigned int direction = 0;
    unsigned int colorStyle = 0;
    float uni[3] = { 1.0f, 1.0f, 1.0f };
    float start[3] = { 0.0f, 1.0f, 0.0f };
    // Magnitudes at which colours 2, 3 and 4 are reached. Colour 1 has no such key, as it applies
    // from magnitude 0.
    double m2 = 1.0, m3 = 2.0, m4 = 3.0;
    bool interpolate = true;
  };

  inline void SetRegVisKeys(DataNode* node, const RegVisKeys& keys = RegVisKeys())
  {
    node->SetBoolProperty(nodeProp_RegVisGrid, keys.grid);
    node->SetBoolProperty(nodeProp_RegVisGlyph, keys.glyph);
    node->SetBoolProperty(nodeProp_RegVisPoints, keys.points);
    node->SetBoolProperty(nodeProp_RegVisGridShowStart, keys.showStart);
    node->SetColor(keys.start, nullptr, nodeProp_RegVisGridStartColor);
    node->SetIntProperty(nodeProp_RegVisGridFrequence, keys.frequency);
    node->SetProperty(nodeProp_RegVisFOVSize, Vector3DProperty::New(keys.size));
    node->SetProperty(nodeProp_RegVisFOVSpacing, Vector3DProperty::New(keys.spacing));
    node->SetProperty(nodeProp_RegVisFOVOrigin, Point3dProperty::New(keys.origin));
    node->SetProperty(nodeProp_RegVisDirection, RegVisDirectionProperty::New(keys.direction));
    node->SetProperty(nodeProp_RegVisColorStyle, RegVisColorStyleProperty::New(keys.colorStyle));
    node->SetColor(keys.uni, nullptr, nodeProp_RegVisColorUni);
    // Four different greys, fixed here, so a looked-up value tells which colours it lies between:
    // 0.125 is halfway from colour 1 (0) to colour 2 (0.25).
    node->SetColor(0.0f, 0.0f, 0.0f, nullptr, nodeProp_RegVisColor1Value);
    node->SetColor(0.25f, 0.25f, 0.25f, nullptr, nodeProp_RegVisColor2Value);
    node->SetColor(0.5f, 0.5f, 0.5f, nullptr, nodeProp_RegVisColor3Value);
    node->SetColor(1.0f, 1.0f, 1.0f, nullptr, nodeProp_RegVisColor4Value);
    node->SetDoubleProperty(nodeProp_RegVisColor2Magnitude, keys.m2);
    node->SetDoubleProperty(nodeProp_RegVisColor3Magnitude, keys.m3);
    node->SetDoubleProperty(nodeProp_RegVisColor4Magnitude, keys.m4);
    node->SetBoolProperty(nodeProp_RegVisColorInterpolate, keys.interpolate);
  }

  inline DataNode::Pointer RegistrationNode(crg::core::RegistrationBase* registration,
                                            const RegVisKeys& keys = RegVisKeys())
  {
    DataNode::Pointer node = DataNode::New();
    // Callers may pass a temporary registration, as in RegistrationNode(TranslationRegistration(1,
    // 2, 2)), which ends with the calling statement, so the wrapper has to hold its own reference
    // from here on.
    node->SetData(CRGRegistrationWrapper::New(registration));
    SetRegVisKeys(node, keys);
    return node;
  }
} // namespace vrex::testing

#endif
