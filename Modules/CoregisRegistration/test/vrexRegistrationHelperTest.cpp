// Affine matrices of registration kernels, dimension tests and the node
// predicates of the registration views.
#include "vrexRegistrationHelper.h"

#include "vrexIdentityRegistration.h"
#include "vrexMappingTestSupport.h"

#include <crgLazyRegistrationKernel.h>
#include <vrexImage.h>
#include <vrexLabelSetImage.h>
#include <vrexPointSet.h>
#include <vrexProperties.h>

#include <itkAffineTransform.h>
#include <itkEuler2DTransform.h>
#include <itkEuler3DTransform.h>
#include <itkIdentityTransform.h>
#include <itkTranslationTransform.h>

#include <gtest/gtest.h>

#include <optional>

using namespace vrex::testing;
using Helper = vrex::VREXRegistrationHelper;

namespace
{
  // Compares element by element within 1e-12. Callers pass the smart pointer returned by the
  // helper as a temporary, which lives until this call has ended, so the raw pointer stays valid
  // here. The assertion on null leaves only this function: the failure is recorded and the calling
  // test goes on with its next check.
  void expectAffine(const Helper::Affine3DTransformType* actual, const itk::Matrix<double, 3, 3>& matrix,
                    const itk::Vector<double, 3>& offset)
  {
    ASSERT_NE(actual, nullptr);
    for (unsigned int i = 0; i < 3; ++i)
    {
      for (unsigned int j = 0; j < 3; ++j)
      {
        EXPECT_NEAR(actual->GetMatrix()[i][j], matrix[i][j], 1e-12) << i << "," << j;
      }
      EXPECT_NEAR(actual->GetOffset()[i], offset[i], 1e-12) << i;
    }
  }

  // Gives a registration with freely chosen dimensions and no kernels, for checks that depend on
  // the dimensions alone.
  template <unsigned int M, unsigned int T>
  typename crg::core::Registration<M, T>::Pointer makeMixed()
  {
    auto registration = crg::core::Registration<M, T>::New();
    return registration;
  }

  // With nullopt the function writes no "binary" property, which is a different case from writing
  // false. The property is set after the data, so the value given here replaces one that setting
  // the data may have added.
  vrex::DataNode::Pointer nodeWith(vrex::BaseData* data, std::optional<bool> binary)
  {
    auto node = vrex::DataNode::New();
    node->SetData(data);
    if (binary.has_value())
    {
      node->SetBoolProperty("binary", *binary);
    }
    return node;
  }
} // namespace

TEST(RegistrationHelperTest, AffineMatrixOfEulerKernelsWithCentre)
{
  auto euler = itk::Euler3DTransform<double>::New();
  euler->SetRotation(0.3, -0.2, 0.1);
  // The centre must not be zero: with c = 0 the offset equals the translation, and a result built
  // from the translation by mistake would still pass.
  euler->SetCenter(makePoint(10.0, -20.0, 30.0));
  euler->SetTranslation(makeVector(1.0, 2.0, -3.0));
  auto inverse = itk::Euler3DTransform<double>::New();
  // Fills the second transform with the one that undoes the first, so the two kernels have
  // different matrices and a mix-up of direct and inverse shows.
  euler->GetInverse(inverse);
  auto registration = makeRegistration<3>(euler, inverse);

  // offset = t + c - M c, computed here independently of the transform's own offset.
  const auto& m = euler->GetMatrix();
  const auto c = euler->GetCenter();
  itk::Vector<double, 3> offset;
  for (unsigned int i = 0; i < 3; ++i)
  {
    // Starts with t + c, here 1 + 10 = 11, 2 - 20 = -18 and -3 + 30 = 27, and the inner loop then
    // subtracts row i of M times c.
    offset[i] = euler->GetTranslation()[i] + c[i];
    for (unsigned int j = 0; j < 3; ++j)
    {
      offset[i] -= m[i][j] * c[j];
    }
  }
  expectAffine(Helper::getAffineMatrix(registration.GetPointer(), false), euler->GetMatrix(), offset);
  expectAffine(Helper::getAffineMatrix(registration.GetPointer(), false), euler->GetMatrix(), euler->GetOffset());
  // The flag selects the kernel: false reads the direct mapping, true the inverse one.
  expectAffine(Helper::getAffineMatrix(registration.GetPointer(), true), inverse->GetMatrix(), inverse->GetOffset());

  auto wrapper = vrex::CRGRegistrationWrapper::New(registration);
  // The overloads for a wrapper and for a single kernel have to agree with the one for a
  // registration.
  expectAffine(Helper::getAffineMatrix(wrapper.GetPointer(), false), euler->GetMatrix(), euler->GetOffset());
  expectAffine(Helper::getAffineMatrix(*registration->getDirectMapping()), euler->GetMatrix(), euler->GetOffset());

  // Each call hands out a new transform.
  EXPECT_NE(Helper::getAffineMatrix(registration.GetPointer(), false),
            Helper::getAffineMatrix(registration.GetPointer(), false));
}

TEST(RegistrationHelperTest, AffineMatrixOfOtherModelsAndRegistrations)
{
  itk::Matrix<double, 3, 3> identity;
  // A default itk::Matrix is not the identity, so it has to be set before it can serve as the
  // expected matrix.
  identity.SetIdentity();

  auto translation = itk::TranslationTransform<double, 3>::New();
  translation->SetOffset(makeVector(4.0, -5.0, 6.5));
  // One transform can stand for both mappings here, because only the direct one is asked for
  // below.
  auto translated = makeRegistration<3>(translation, translation);
  expectAffine(Helper::getAffineMatrix(translated.GetPointer(), false), identity, makeVector(4.0, -5.0, 6.5));

  auto identityModel = itk::IdentityTransform<double, 3>::New();
  auto unmoved = makeRegistration<3>(identityModel, identityModel);
  expectAffine(Helper::getAffineMatrix(unmoved.GetPointer(), false), identity, makeVector(0.0, 0.0, 0.0));

  // A displacement field has no single matrix that describes it, so the answer is a null pointer
  // and not an approximation. The same holds for the null registration.
  auto field = makeRegistration<3>(makeFieldTransform<3>(0.0, 4.0, 8, 2.0), makeFieldTransform<3>(0.0, 4.0, 8, -2.0));
  EXPECT_TRUE(Helper::getAffineMatrix(field.GetPointer(), false).IsNull());
  EXPECT_TRUE(Helper::getAffineMatrix(makeNullRegistration<3>().GetPointer(), false).IsNull());

  // A registration without kernels, a kernel without model.
  auto empty = RegistrationType<3>::New();
  EXPECT_TRUE(Helper::getAffineMatrix(empty.GetPointer(), false).IsNull());
  auto noModel = RegistrationType<3>::New();
  noModel->setDirectMapping(KernelType<3>::New());
  EXPECT_TRUE(Helper::getAffineMatrix(noModel.GetPointer(), false).IsNull());

  // The 2D Euler transform does have a matrix of its own, but a 2 x 2 one. The result is null
  // because of the dimension and not because of the kind of transform.
  auto euler2D = itk::Euler2DTransform<double>::New();
  auto registration2D = makeRegistration<2>(euler2D, euler2D);
  EXPECT_TRUE(Helper::getAffineMatrix(registration2D.GetPointer(), false).IsNull());
  EXPECT_TRUE(Helper::getAffineMatrix(makeMixed<2, 3>().GetPointer(), false).IsNull());
  EXPECT_TRUE(Helper::getAffineMatrix(makeMixed<3, 2>().GetPointer(), false).IsNull());
  // The casts choose the overload: a bare nullptr would fit both the registration and the wrapper
  // pointer and would not compile.
  EXPECT_TRUE(Helper::getAffineMatrix(static_cast<const crg::core::RegistrationBase*>(nullptr), false).IsNull());
  EXPECT_TRUE(Helper::getAffineMatrix(static_cast<const vrex::CRGRegistrationWrapper*>(nullptr), false).IsNull());
}

TEST(RegistrationHelperTest, Is3D)
{
  // The smart pointer to the common base lets registrations of different dimensions share one
  // table and keeps them alive while it is used.
  struct Case
  {
    const char* name;
    crg::core::RegistrationBase::Pointer registration;
    bool expected;
  };
  const Case cases[] = {
    { "3 to 3", RegistrationType<3>::New().GetPointer(), true },
    { "2 to 2", RegistrationType<2>::New().GetPointer(), false },
    { "2 to 3", makeMixed<2, 3>().GetPointer(), false },
    { "3 to 2", makeMixed<3, 2>().GetPointer(), false },
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(Helper::is3D(c.registration.GetPointer()), c.expected) << c.name;
    // Wrapping must not change the answer, so each case is asked twice, directly and through a
    // wrapper.
    auto wrapper = vrex::CRGRegistrationWrapper::New(c.registration);
    EXPECT_EQ(Helper::is3D(wrapper.GetPointer()), c.expected) << c.name;
  }
  EXPECT_FALSE(Helper::is3D(static_cast<const crg::core::RegistrationBase*>(nullptr)));
  EXPECT_FALSE(Helper::is3D(static_cast<const vrex::CRGRegistrationWrapper*>(nullptr)));
}

TEST(RegistrationHelperTest, NodePredicates)
{
  auto image = vrex::Image::New();
  const unsigned int sizes[3] = { 2, 2, 2 };
  image->Initialize(vrex::MakePixelTypeOfPixel<unsigned char>(), 3, sizes);
  auto labelSet = vrex::LabelSetImage::New();
  auto pointSet = vrex::PointSet::New();
  auto registration = vrex::GenerateIdentityRegistration3D();

  // One row is a node with the expected answer of each predicate; the nodes share the image, label
  // set and point set made above.
  struct Case
  {
    const char* name;
    vrex::DataNode::Pointer node;
    bool reg, image, pointSet, mask;
  };
  // For a plain image the "binary" property of the node decides whether it is a mask. A label set
  // is a mask whatever the property says, even false, and a point set is none even with true.
  const Case cases[] = {
    { "null node", nullptr, false, false, false, false },
    { "node without data", vrex::DataNode::New(), false, false, false, false },
    { "registration", nodeWith(registration, std::nullopt), true, false, false, false },
    { "image", nodeWith(image, std::nullopt), false, true, false, false },
    { "binary image", nodeWith(image, true), false, true, false, true },
    { "non-binary image", nodeWith(image, false), false, true, false, false },
    { "label set", nodeWith(labelSet, std::nullopt), false, true, false, true },
    { "label set, binary false", nodeWith(labelSet, false), false, true, false, true },
    { "binary point set", nodeWith(pointSet, true), false, false, true, false },
  };
  // Held in a variable because each call of MaskNodePredicate gives a new object, as the last
  // check of this test shows.
  auto mask = Helper::MaskNodePredicate();
  for (const Case& c : cases)
  {
    EXPECT_EQ(Helper::IsRegNode(c.node), c.reg) << c.name;
    EXPECT_EQ(Helper::RegNodePredicate()->CheckNode(c.node), c.reg) << c.name;
    EXPECT_EQ(Helper::ImageNodePredicate()->CheckNode(c.node), c.image) << c.name;
    EXPECT_EQ(Helper::PointSetNodePredicate()->CheckNode(c.node), c.pointSet) << c.name;
    EXPECT_EQ(mask->CheckNode(c.node), c.mask) << c.name;
  }

  // "binary" on the data is not the node's property.
  auto dataBinary = nodeWith(image, std::nullopt);
  // The table's nodes hold this same image, so the property is added only after their checks. The
  // node itself still has no "binary" set by nodeWith, and the predicate must not fall back to the
  // data.
  image->SetProperty("binary", vrex::BoolProperty::New(true));
  EXPECT_FALSE(mask->CheckNode(dataBinary));

  // The image, registration and point set predicates are shared objects that can be compared by
  // pointer. The mask predicate is not, so two results of it never compare equal here.
  EXPECT_EQ(Helper::ImageNodePredicate(), Helper::ImageNodePredicate());
  EXPECT_EQ(Helper::RegNodePredicate(), vrex::InternalRegNodePredicate);
  EXPECT_EQ(Helper::PointSetNodePredicate(), vrex::InternalPointSetNodePredicate);
  EXPECT_NE(Helper::MaskNodePredicate(), Helper::MaskNodePredicate());
}
