/*
 * Tests the macros that give classes names, creation through New and cloning, using a small tree
 * of shapes derived from itk::Object. Clones are made by the copy constructors, so each class has
 * to copy its own fields and pass the rest to its base. The last test registers an object factory
 * to show that New can return a subclass instead.
 */
#include "vrexCommon.h"

#include <itkObject.h>
#include <itkObjectFactoryBase.h>
#include <itkVersion.h>

#include <gtest/gtest.h>

namespace
{
class Shape : public itk::Object
{
public:
  vrexClassMacro(Shape, itk::Object);
  vrexNewMacro(Self);
  vrexCloneMacro(Self);
  std::vector<int> corners;

protected:
  Shape() = default;
  // The ITK base is default constructed, so a clone starts with its own object state and takes
  // over only the corners.
  Shape(const Shape& other)
    : itk::Object()
    , corners(other.corners)
  {
  }
};

class Square : public Shape
{
public:
  vrexClassMacro(Square, Shape);
  vrexNewMacro(Self);
  vrexCloneMacro(Self);
  double side = 1.0;

protected:
  Square() = default;
  // Passing other to Shape is what carries the corners over; a default-constructed base would
  // leave them empty in the clone.
  Square(const Square& other)
    : Shape(other)
    , side(other.side)
  {
  }
};

// No clone macro: clones as a Square.
class ColoredSquare : public Square
{
public:
  vrexClassMacro(ColoredSquare, Square);
  vrexNewMacro(Self);
};

class Labelled : public itk::Object
{
public:
  vrexClassMacro(Labelled, itk::Object);
  vrexNewMacro1Param(Labelled, const std::string&);
  vrexNewMacro2Param(Labelled, const std::string&, int);
  std::string label;
  int number = 0;

protected:
  // The default for n lets this one constructor serve both the one-parameter and the two-parameter
  // New.
  explicit Labelled(const std::string& l, int n = 0)
    : label(l)
    , number(n)
  {
  }
};

// An override of Square registered with ITK's object factory.
class BigSquare : public Square
{
public:
  vrexClassMacro(BigSquare, Square);
  itkFactorylessNewMacro(Self);

protected:
  BigSquare() { side = 10.0; }
};

class OverrideFactory : public itk::ObjectFactoryBase
{
public:
  using Self = OverrideFactory;
  using Pointer = itk::SmartPointer<Self>;
  itkFactorylessNewMacro(Self);
  // ITK compares this with its own source version when the factory is registered.
  const char* GetITKSourceVersion() const override { return ITK_SOURCE_VERSION; }
  const char* GetDescription() const override { return "test override"; }

protected:
  OverrideFactory()
  {
    // The type name of Square is the key under which its New asks the factories; the flag true
    // enables the override at once.
    this->RegisterOverride(typeid(Square).name(),
                           typeid(BigSquare).name(),
                           "big square",
                           true,
                           itk::CreateObjectFunction<BigSquare>::New());
  }
};

TEST(vrexObjectModel, NamesAndHierarchy)
{
  auto square = Square::New();
  EXPECT_STREQ("Square", square->GetNameOfClass());
  EXPECT_STREQ("Square", Square::GetStaticNameOfClass());
  // The hierarchy runs from the most derived class upwards and ends at Shape, without itk::Object.
  const std::vector<std::string> expected = { "Square", "Shape" };
  EXPECT_EQ(expected, square->GetClassHierarchy());
  itk::Object::Pointer asObject = ColoredSquare::New().GetPointer();
  auto* asShape = dynamic_cast<Shape*>(asObject.GetPointer());
  ASSERT_NE(nullptr, asShape);
  const std::vector<std::string> colored = { "ColoredSquare", "Square", "Shape" };
  EXPECT_EQ(colored, asShape->GetClassHierarchy()); // virtual
  EXPECT_STREQ("ColoredSquare", asObject->GetNameOfClass());
}

TEST(vrexObjectModel, CloneIsDeepAndKeepsTheCloningClass)
{
  auto square = Square::New();
  square->corners = { 1, 2, 3, 4 };
  square->side = 2.5;
  Square::Pointer clone = square->Clone();
  ASSERT_NE(square, clone);
  EXPECT_EQ(square->corners, clone->corners);
  EXPECT_EQ(2.5, clone->side);
  clone->corners.push_back(5);
  EXPECT_EQ(4u, square->corners.size());
  // The clone variable is the sole owner, so Clone hands over no surplus reference that would leak
  // the object.
  EXPECT_EQ(1, clone->GetReferenceCount());

  // A class without its own clone macro clones as its nearest base that has one.
  auto colored = ColoredSquare::New();
  auto coloredClone = colored->Clone();
  EXPECT_STREQ("Square", coloredClone->GetNameOfClass());
  // Cloning through the base pointer uses the dynamic class.
  Shape::Pointer asShape = square.GetPointer();
  EXPECT_STREQ("Square", asShape->Clone()->GetNameOfClass());
}

TEST(vrexObjectModel, ParameterNewMacros)
{
  auto a = Labelled::New("a");
  EXPECT_EQ("a", a->label);
  EXPECT_EQ(1, a->GetReferenceCount());
  auto b = Labelled::New("b", 3);
  EXPECT_EQ(3, b->number);
}

TEST(vrexObjectModel, NewAsksTheObjectFactoryFirst)
{
  EXPECT_EQ(1.0, Square::New()->side);
  auto factory = OverrideFactory::New();
  itk::ObjectFactoryBase::RegisterFactory(factory);
  Square::Pointer overridden = Square::New();
  // Registration holds for the whole process, so it is undone before the ASSERT can leave the
  // test. Otherwise later calls of Square::New would go on returning a BigSquare with side 10.
  itk::ObjectFactoryBase::UnRegisterFactory(factory);
  ASSERT_NE(nullptr, overridden);
  EXPECT_STREQ("BigSquare", overridden->GetNameOfClass());
  EXPECT_EQ(10.0, overridden->side);
  EXPECT_EQ(1.0, Square::New()->side);
}
} // namespace
