/*
 * Checks the kernel that maps points with a ready-made ITK transform, and the helper that takes
 * the displacement field out of such a transform. The kernel begins without a model and fails
 * until one is set; after that its answers about matrix, field representation and null point
 * depend on the kind of transform. Matrix models decompose into matrix and offset and have no
 * representation. Field models are limited to their field and may mark points as unmappable by the
 * null point.
 */
#include "crgFieldDecomposer.h"
#include "crgGenericVectorFieldTransform.h"
#include "crgPreCachedRegistrationKernel.h"

#include "crgKernelTestSupport.h"

#include "itkAffineTransform.h"
#include "itkDisplacementFieldTransform.h"
#include "itkEuler3DTransform.h"
#include "itkIdentityTransform.h"
#include "itkTranslationTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

using crg::core::PreCachedRegistrationKernel;

namespace
{
  using Kernel2 = PreCachedRegistrationKernel<2, 2>;
  using Kernel3 = PreCachedRegistrationKernel<3, 3>;
  using FieldTransform2 = itk::GenericVectorFieldTransform<double, 2, 2>;
  using Field2 = FieldTransform2::DisplacementFieldType;

  // Runs the action and returns the description of the exception it raises, so that a test can
  // compare the complete message in one line.
  std::string failureText(const std::function<void()>& action)
  {
    return crg::testing::failureDescription<crg::core::ExceptionObject>(action);
  }

  // Makes a field of 5 x 4 pixels with the same displacement everywhere. The pixel centres run
  // from -1 to 1 in x and from -2 to 4 in y, so (0, 0) and (1, 1) lie inside and (100, 100) lies
  // far outside.
  Field2::Pointer makeField2(const Field2::PixelType& value)
  {
    auto field = Field2::New();
    Field2::SizeType size;
    size[0] = 5;
    size[1] = 4;
    field->SetRegions(size);
    Field2::SpacingType spacing;
    spacing[0] = 0.5;
    spacing[1] = 2.0;
    field->SetSpacing(spacing);
    Field2::PointType origin;
    origin[0] = -1;
    origin[1] = -2;
    field->SetOrigin(origin);
    field->Allocate();
    field->FillBuffer(value);
    return field;
  }

  Kernel2::InputPointType cachedPoint2(double x, double y)
  {
    Kernel2::InputPointType p;
    p[0] = x;
    p[1] = y;
    return p;
  }
} // namespace

TEST(PreCachedRegistrationKernel, NewKernelHasNoModel)
{
  auto kernel = Kernel2::New();
  EXPECT_STREQ("PreCachedRegistrationKernel", kernel->GetNameOfClass());
  EXPECT_FALSE(kernel->transformExists());
  EXPECT_FALSE(kernel->checkAndPrepareTransform());
  EXPECT_EQ(nullptr, kernel->getTransformModel());
  EXPECT_EQ("Unkown", kernel->getModelName());
  Kernel2::MatrixType matrix;
  Kernel2::OffsetType offset;
  EXPECT_FALSE(kernel->getAffineMatrixDecomposition(matrix, offset));
  EXPECT_FALSE(kernel->usesNullPoint());
  EXPECT_EQ(2u, kernel->getInputDimensions());
  EXPECT_EQ(2u, kernel->getOutputDimensions());

  std::ostringstream prefix;
  // Errors of the kernel carry its class name and address. The representation errors below come
  // without them, as their text names the policy instead.
  prefix << "Exception: PreCachedRegistrationKernel(" << static_cast<const void*>(kernel.GetPointer()) << "): ";
  Kernel2::OutputPointType out;
  EXPECT_EQ(prefix.str() + "Error. Transform is not ready and cannot be prepared. Unable to map point.",
            failureText([&] { kernel->doMapPoint(cachedPoint2(0, 0), out); }));
  EXPECT_EQ(prefix.str() + "Error. Cannot precompute kernel/field.", failureText([&] { kernel->precomputeKernel(); }));
  const std::string representationText =
    "Exception: Error. Cannot get representation descriptor in PreCachedTransformPolicy. Transform is not set.";
  EXPECT_EQ(representationText, failureText([&] { kernel->getLargestPossibleRepresentation(); }));
  EXPECT_EQ(representationText, failureText([&] { kernel->hasLimitedRepresentation(); }));

  const itk::LightObject::Pointer anotherObject = kernel->CreateAnother();
  auto another = dynamic_cast<Kernel2*>(anotherObject.GetPointer());
  ASSERT_NE(nullptr, another);
  // The new object starts without a model, like the one it was made from.
  EXPECT_FALSE(another->transformExists());
}

TEST(PreCachedRegistrationKernel, AffineDecompositionUsesTheOffset)
{
  using Affine = itk::AffineTransform<double, 3>;
  auto affine = Affine::New();
  Affine::MatrixType matrix;
  const double values[3][3] = { { 1.1, 0.2, -0.3 }, { 0.05, 0.9, 0.1 }, { -0.2, 0.3, 1.3 } };
  for (unsigned int i = 0; i < 3; ++i)
  {
    for (unsigned int j = 0; j < 3; ++j)
    {
      matrix[i][j] = values[i][j];
    }
  }
  affine->SetMatrix(matrix);
  Affine::InputPointType center;
  center[0] = 10;
  center[1] = -4;
  center[2] = 7;
  // A centre away from the origin makes offset and translation differ; with a centre at zero they
  // would be equal and the test would show nothing.
  affine->SetCenter(center);
  Affine::OutputVectorType translation;
  translation[0] = 1;
  translation[1] = 2;
  translation[2] = 3;
  affine->SetTranslation(translation);

  auto kernel = Kernel3::New();
  kernel->setTransformModel(affine);
  EXPECT_EQ("AffineTransform", kernel->getModelName());
  Kernel3::MatrixType a;
  Kernel3::OffsetType t;
  ASSERT_TRUE(kernel->getAffineMatrixDecomposition(a, t));
  EXPECT_EQ(matrix, a);
  EXPECT_EQ(affine->GetOffset(), t);
  // The offset is translation + centre - matrix * centre. In the first row the matrix gives 11 -
  // 0.8 - 2.1 = 8.1 for the centre, so the offset is 1 + 10 - 8.1 = 2.9 and not 1.
  EXPECT_NE(translation, t) << "the offset, not the translation about the centre";

  // The fixed seed repeats the same points on each run, so a failure can be reproduced.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> dist(-100, 100);
  for (int n = 0; n < 200; ++n)
  {
    Kernel3::InputPointType x;
    for (unsigned int i = 0; i < 3; ++i)
    {
      x[i] = dist(rng);
    }
    const auto expected = affine->TransformPoint(x);
    Kernel3::OutputPointType mapped;
    ASSERT_TRUE(kernel->mapPoint(x, mapped));
    // Exact comparison: the kernel has to give the very result of the transform.
    EXPECT_EQ(expected, mapped);
    for (unsigned int i = 0; i < 3; ++i)
    {
      // Rebuilds the mapping from the decomposition as offset plus matrix row times point. The
      // order of the sums differs from that in the transform, so rounding calls for a tolerance
      // here.
      double value = t[i];
      for (unsigned int j = 0; j < 3; ++j)
      {
        value += a[i][j] * x[j];
      }
      EXPECT_NEAR(expected[i], value, 1e-10);
    }
  }
}

TEST(PreCachedRegistrationKernel, DecompositionOfOtherModels)
{
  // Describes a model and whether it can be split into matrix and offset. The two offset values
  // count just for decomposable models.
  struct Case
  {
    const char* name;
    itk::Transform<double, 2, 2>::Pointer model;
    bool decomposable;
    double t0;
    double t1;
  };
  auto translation = itk::TranslationTransform<double, 2>::New();
  itk::TranslationTransform<double, 2>::OutputVectorType shift;
  shift[0] = 5;
  shift[1] = -1;
  translation->SetOffset(shift);
  auto fieldTransform = FieldTransform2::New();
  Field2::PixelType zero;
  zero.Fill(0);
  fieldTransform->SetDisplacementField(makeField2(zero));

  const Case cases[] = {
    { "translation", translation.GetPointer(), true, 5, -1 },
    { "identity", itk::IdentityTransform<double, 2>::New().GetPointer(), true, 0, 0 },
    { "field", fieldTransform.GetPointer(), false, 0, 0 },
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto kernel = Kernel2::New();
    kernel->setTransformModel(c.model);
    Kernel2::MatrixType matrix;
    // 42 occurs in none of the expected results, so it shows whether a refused decomposition has
    // written to its outputs.
    matrix.Fill(42);
    Kernel2::OffsetType offset;
    offset.Fill(42);
    EXPECT_EQ(c.decomposable, kernel->getAffineMatrixDecomposition(matrix, offset));
    if (c.decomposable)
    {
      Kernel2::MatrixType identity;
      identity.SetIdentity();
      // Neither a translation nor the identity turns or scales, so the matrix is the identity and
      // the models differ in the offset alone.
      EXPECT_EQ(identity, matrix);
      EXPECT_EQ(c.t0, offset[0]);
      EXPECT_EQ(c.t1, offset[1]);
    }
    else
    {
      EXPECT_EQ(42.0, matrix[0][1]) << "untouched";
      EXPECT_EQ(42.0, offset[0]);
    }
  }

  // Stands outside the table because the model is three-dimensional. It shows that a rotation
  // class is accepted like a general affine transform.
  auto euler = itk::Euler3DTransform<double>::New();
  euler->SetRotation(0.1, 0.2, 0.3);
  auto kernel3 = Kernel3::New();
  kernel3->setTransformModel(euler);
  Kernel3::MatrixType matrix3;
  Kernel3::OffsetType offset3;
  EXPECT_TRUE(kernel3->getAffineMatrixDecomposition(matrix3, offset3));
  EXPECT_EQ(euler->GetMatrix(), matrix3);
}

TEST(PreCachedRegistrationKernel, FieldModelIsLimitedAndCarriesNullPoint)
{
  auto fieldTransform = FieldTransform2::New();
  Field2::PixelType shift;
  shift[0] = 1;
  shift[1] = 1;
  auto field = makeField2(shift);
  fieldTransform->SetDisplacementField(field);
  // The null point lies apart from the results expected below, so it cannot be hit by a normal
  // mapping in this test.
  fieldTransform->SetNullPoint(cachedPoint2(-7, -8));
  fieldTransform->UseNullPointOn();

  auto kernel = Kernel2::New();
  kernel->setTransformModel(fieldTransform);
  ASSERT_TRUE(kernel->hasLimitedRepresentation());
  const auto representation = kernel->getLargestPossibleRepresentation();
  ASSERT_TRUE(representation.IsNotNull());
  EXPECT_TRUE(*representation == *crg::core::createFieldRepresentation(*field));
  // Five pixels with a spacing of 0.5 give 2.5. The size covers whole pixels; between the first
  // and the last centre it would be 2.
  EXPECT_EQ(2.5, representation->getSize()[0]);
  EXPECT_TRUE(kernel->usesNullPoint());
  EXPECT_EQ(cachedPoint2(-7, -8), kernel->getNullPoint());
  EXPECT_EQ("GenericVectorFieldTransform", kernel->getModelName());

  Kernel2::OutputPointType out;
  EXPECT_TRUE(kernel->mapPoint(cachedPoint2(0, 0), out));
  EXPECT_EQ(cachedPoint2(1, 1), out);
  EXPECT_FALSE(kernel->mapPoint(cachedPoint2(100, 100), out)) << "outside the field with the null point in use";
  // The output is zero after a failed mapPoint, and neither the null point nor the result of the
  // call before.
  EXPECT_EQ(cachedPoint2(0, 0), out);

  // Changes the transform after it was handed to the kernel. Nothing has to be set again, as the
  // kernel refers to the same object.
  fieldTransform->UseNullPointOff();
  EXPECT_FALSE(kernel->usesNullPoint()) << "the settings are read from the model";
  EXPECT_TRUE(kernel->mapPoint(cachedPoint2(100, 100), out));
  // Without the null point a position outside the field counts as not displaced and maps to
  // itself.
  EXPECT_EQ(cachedPoint2(100, 100), out);
}

TEST(PreCachedRegistrationKernel, NullPointHitExactlyIsUnmappable)
{
  // A displacement (-1, -1) moves the point (1, 1) exactly onto the null point
  // (0, 0); the displacement itself is not the null point.
  auto fieldTransform = FieldTransform2::New();
  Field2::PixelType shift;
  shift.Fill(-1);
  fieldTransform->SetDisplacementField(makeField2(shift));
  fieldTransform->SetNullPoint(cachedPoint2(0, 0));
  fieldTransform->UseNullPointOn();
  auto kernel = Kernel2::New();
  kernel->setTransformModel(fieldTransform);

  Kernel2::OutputPointType out;
  // Differs from the null point (0, 0), so the output does not hold it before the first call.
  out.Fill(5);
  EXPECT_FALSE(kernel->doMapPoint(cachedPoint2(1, 1), out));
  EXPECT_FALSE(kernel->mapPoint(cachedPoint2(1, 1), out));
  EXPECT_EQ(cachedPoint2(0, 0), out);
  // The next double above 1 lands about 2.2e-16 beside the null point and must be mapped. The
  // comparison with the null point is therefore exact, without a tolerance.
  const double nextToOne = std::nextafter(1.0, 2.0);
  EXPECT_TRUE(kernel->mapPoint(cachedPoint2(nextToOne, 1), out));
  // A failed mapping would have left zero here, so this confirms that a real result was written.
  EXPECT_NE(0.0, out[0]);
}

TEST(PreCachedRegistrationKernel, MatrixModelPrintoutAndCloning)
{
  auto translation = itk::TranslationTransform<double, 2>::New();
  auto kernel = Kernel2::New();
  kernel->setTransformModel(translation);
  EXPECT_TRUE(kernel->getLargestPossibleRepresentation().IsNull());
  EXPECT_FALSE(kernel->hasLimitedRepresentation());
  std::ostringstream print;
  kernel->Print(print);
  EXPECT_NE(std::string::npos, print.str().find("Largest possible field representation: none\n")) << print.str();
  EXPECT_NE(std::string::npos, print.str().find("Use null vector: 0\n"));
  EXPECT_NE(std::string::npos, print.str().find("Transform : \n"));
  // This is the lowest finite double, shown with the six digits a stream prints by default. It
  // appears for a model that has no null point of its own.
  EXPECT_NE(std::string::npos, print.str().find("Null vector: [-1.79769e+308, -1.79769e+308]"));

  std::ostringstream empty;
  EXPECT_THROW(Kernel2::New()->Print(empty), crg::core::ExceptionObject)
    << "the printout asks for the representation, which needs the model";

  auto clone = kernel->Clone();
  EXPECT_NE(kernel.GetPointer(), clone.GetPointer());
  // The clone is a kernel of its own but refers to the same transform, so a change to the
  // transform reaches both.
  EXPECT_EQ(kernel->getTransformModel(), clone->getTransformModel());
}

TEST(FieldDecomposer, HandsOutTheFieldOfFieldModelsOnly)
{
  using Decomposer = crg::core::FieldDecomposer<2, 2>;
  // Serves as a known content of the output pointer, which tells "not touched" from "set to null".
  auto marker = makeField2(Field2::PixelType());
  Decomposer::FieldConstPointer field = marker.GetPointer();

  EXPECT_FALSE(Decomposer::decomposeTransform(itk::AffineTransform<double, 2>::New(), field));
  EXPECT_EQ(marker.GetPointer(), field.GetPointer()) << "unchanged for a matrix model";

  auto ours = FieldTransform2::New();
  // The return value tells the kind of transform, not whether there is a field. A caller must
  // still check the pointer after a true.
  EXPECT_TRUE(Decomposer::decomposeTransform(ours, field));
  EXPECT_EQ(nullptr, field.GetPointer()) << "a field transform without field still counts";
  auto ownField = makeField2(Field2::PixelType());
  ours->SetDisplacementField(ownField);
  EXPECT_TRUE(Decomposer::decomposeTransform(ours, field));
  EXPECT_EQ(ownField.GetPointer(), field.GetPointer());

  // The displacement field transform that comes with ITK is recognised too, not just the generic
  // one.
  auto itkTransform = itk::DisplacementFieldTransform<double, 2>::New();
  auto itkField = makeField2(Field2::PixelType());
  itkTransform->SetDisplacementField(itkField);
  EXPECT_TRUE(Decomposer::decomposeTransform(itkTransform, field));
  EXPECT_EQ(itkField.GetPointer(), field.GetPointer());

  // A null transform is an error for the decomposer, while the helper below simply answers false.
  EXPECT_EQ("Exception: Error decomposing field of transform. Passed kernel pointer is NULL.",
            failureText([&] { Decomposer::decomposeTransform(nullptr, field); }));
  using Helper = crg::core::FieldDecomposerHelper<2, 2>;
  EXPECT_FALSE(Helper::decomposeTransform(nullptr, field));

  using Decomposer23 = crg::core::FieldDecomposer<2, 3>;
  // The ITK displacement field transform has a single dimension parameter, so for a 2D to 3D field
  // the generic transform is the one to recognise.
  auto mixed = itk::GenericVectorFieldTransform<double, 2, 3>::New();
  Decomposer23::FieldConstPointer mixedField;
  EXPECT_TRUE(Decomposer23::decomposeTransform(mixed, mixedField));
}
