// The kernel-loader stack: its built-in content and order, look-ups by
// request, adding and removing loaders.

#include "crgKernelLoaderStack.h"

#include "crgFieldKernelLoader.h"
#include "crgLazyFileFieldKernelLoader.h"
#include "crgMatrixModelBasedKernelLoader.h"
#include "crgRegistrationFileTestSupport.h"

#include "crgNullRegistrationKernel.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace
{
  using namespace crg::io;
  using namespace crg::io::testing;

  // The search runs in this order and takes the first loader that accepts. The lazy field loaders
  // have to stand before the eager ones, because an eager loader also accepts requests that prefer
  // lazy loading and would hide them.
  const std::vector<std::string> builtInNamesByPriority = {
    "LazyFileFieldKernelLoader<3,3>",    "LazyFileFieldKernelLoader<2,2>",    "FieldKernelLoader<3,3>",
    "FieldKernelLoader<2,2>",            "InvertingKernelLoader<3,3>",        "InvertingKernelLoader<2,2>",
    "NullRegistrationKernelLoader<3,2>", "NullRegistrationKernelLoader<3,3>", "NullRegistrationKernelLoader<2,3>",
    "NullRegistrationKernelLoader<2,2>", "MatrixModelBasedKernelLoader<3,3>", "MatrixModelBasedKernelLoader<2,2>",
  };

  TEST(KernelLoaderStack, AFreshStackHoldsTheTwelveBuiltInLoaders)
  {
    const KernelLoaderStack::Pointer stack = KernelLoaderStack::New(true);
    std::ostringstream printed;
    stack->Print(printed);
    std::ostringstream expected;
    expected << "  Provider count: 12\n  Stack content (in descending priority): \n";
    for (const std::string& name : builtInNamesByPriority)
    {
      expected << "    " << name << "\n";
    }
    // Searches for the block instead of comparing the whole text, since Print() adds lines of its
    // own around it, such as the object's address.
    EXPECT_NE(printed.str().find(expected.str()), std::string::npos) << printed.str();

    // The process-wide stack is filled the same way.
    std::ostringstream processWide;
    // Holds as long as nothing in this process has changed the shared stack. The removal test
    // below therefore works on a stack of its own.
    StaticKernelLoaderStack::getStack()->Print(processWide);
    EXPECT_NE(processWide.str().find(expected.str()), std::string::npos) << processWide.str();
  }

  struct LookUpCase
  {
    const char* name;
    std::string inputDimensions;
    std::string outputDimensions;
    std::string kernelType;
    bool lazy;
    bool withComplement;
    /** Empty: no loader accepts. */
    std::string provider;
  };

  TEST(KernelLoaderStack, ALookUpFindsTheMostRecentLoaderThatAccepts)
  {
    // The lazy flag matters for field kernels only; the other types have one loader per pair of
    // dimensions. Inverting kernels need a complement and equal dimensions, and their older type
    // name is still accepted. A request such as a 2D to 3D matrix finds no loader at all.
    const std::vector<LookUpCase> cases = {
      { "Null2to3", "2", "3", "NullRegistrationKernel", true, false, "NullRegistrationKernelLoader<2,3>" },
      { "Null3to2", "3", "2", "NullRegistrationKernel", false, true, "NullRegistrationKernelLoader<3,2>" },
      { "Field3DLazy", "3", "3", "ExpandedFieldKernel", true, false, "LazyFileFieldKernelLoader<3,3>" },
      { "Field3DEager", "3", "3", "ExpandedFieldKernel", false, false, "FieldKernelLoader<3,3>" },
      { "Field2DLazy", "2", "2", "ExpandedFieldKernel", true, false, "LazyFileFieldKernelLoader<2,2>" },
      { "Matrix3D", "3", "3", "MatrixModelKernel", true, false, "MatrixModelBasedKernelLoader<3,3>" },
      { "Matrix2Dto3D", "2", "3", "MatrixModelKernel", false, false, "" },
      { "Inverting2DWithComplement", "2", "2", "InvertingKernel", true, true, "InvertingKernelLoader<2,2>" },
      { "Inverting3DOldName", "3", "3", "InvertingFieldKernel", false, true, "InvertingKernelLoader<3,3>" },
      { "InvertingWithoutComplement", "2", "2", "InvertingKernel", true, false, "" },
      { "Inverting2Dto3D", "2", "3", "InvertingKernel", true, true, "" },
      { "UnknownType", "3", "3", "AffineKernel", true, true, "" },
    };
    // One 2D kernel serves as complement for all cases, including the 3D inverting one. The
    // look-up asks whether a complement is present, not whether its dimensions fit.
    const auto complement = crg::core::NullRegistrationKernel<2, 2>::New();
    for (const LookUpCase& c : cases)
    {
      SCOPED_TRACE(c.name);
      const RegistrationKernelLoadRequest request(kernelElement(c.inputDimensions, c.outputDimensions, c.kernelType),
                                                  c.lazy, c.withComplement ? complement.GetPointer() : nullptr);
      const auto loader = StaticKernelLoaderStack::getProvider(request);
      // A look-up without a match returns a null pointer and does not throw. It is turned into an
      // empty name here to fit the table.
      EXPECT_EQ(loader.IsNotNull() ? loader->getProviderName() : std::string(), c.provider);
    }
  }

  TEST(KernelLoaderStack, RemovalByNameTakesTheLastLoaderOfThatName)
  {
    const KernelLoaderStack::Pointer stack = KernelLoaderStack::New(true);
    const RegistrationKernelLoadRequest lazyRequest(kernelElement("3", "3", "ExpandedFieldKernel"), true, nullptr);
    EXPECT_EQ(stack->findProvider(lazyRequest)->getProviderName(), "LazyFileFieldKernelLoader<3,3>");

    // The first call removes the loader, the second finds no such name any more. The third differs
    // by a blank after the comma and fails too, as names are compared character by character. One
    // of twelve loaders is gone, which leaves 11.
    EXPECT_TRUE(stack->unregisterProvider("LazyFileFieldKernelLoader<3,3>"));
    EXPECT_FALSE(stack->unregisterProvider("LazyFileFieldKernelLoader<3,3>"));
    EXPECT_FALSE(stack->unregisterProvider("LazyFileFieldKernelLoader<3, 3>"));
    EXPECT_EQ(stack->getProviderCount(), 11u);
    EXPECT_EQ(stack->findProvider(lazyRequest)->getProviderName(), "FieldKernelLoader<3,3>");

    // The same loader object twice is refused; a second object with an
    // existing name is added, and removal by that name takes the later one.
    const auto first = MatrixModelBasedKernelLoader<2>::New();
    const auto second = MatrixModelBasedKernelLoader<2>::New();
    EXPECT_TRUE(stack->registerProviderInternal(first));
    EXPECT_FALSE(stack->registerProviderInternal(first));
    EXPECT_TRUE(stack->registerProviderInternal(second));
    // 11 loaders plus the two accepted ones; the refused second registration of the same object
    // does not count.
    EXPECT_EQ(stack->getProviderCount(), 13u);
    const RegistrationKernelLoadRequest matrixRequest(kernelElement("2", "2", "MatrixModelKernel"), false, nullptr);
    // The loader added last is asked first, so second hides first and the built-in loader.
    // Removing by name takes second away and brings first back.
    EXPECT_EQ(stack->findProvider(matrixRequest).GetPointer(), second.GetPointer());
    EXPECT_TRUE(stack->unregisterProvider("MatrixModelBasedKernelLoader<2,2>"));
    EXPECT_EQ(stack->findProvider(matrixRequest).GetPointer(), first.GetPointer());

    // A loader handed out by a look-up stays usable after its removal.
    const auto held = stack->findProvider(matrixRequest);
    // This takes first off the stack, the object that held points to. The smart pointer keeps it
    // alive, and the built-in loader of the same name stays on the stack.
    EXPECT_TRUE(stack->unregisterProvider("MatrixModelBasedKernelLoader<2,2>"));
    EXPECT_EQ(held->getProviderName(), "MatrixModelBasedKernelLoader<2,2>");
    EXPECT_TRUE(held->canHandleRequest(matrixRequest));
  }
} // namespace
