// Reader and writer choice of the toolkit's file IO, with test readers in a
// real auto-loaded module (lib/vrexIOTestHost/vrexIOTestReaders).
#include "vrexAbstractFileReader.h"
#include "vrexCoreServices.h"
#include "vrexIMimeTypeProvider.h"
#include "vrexIOUtil.h"
#include "vrexIPreferencesService.h"
#include "vrexImage.h"
#include "vrexPointSet.h"
#include "vrexPreferenceListReaderOptionsFunctor.h"

#include <pxGetModuleContext.h>
#include <pxModule.h>
#include <pxModuleRegistry.h>

#include <itkImage.h>

#include <crgTestHelpers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <filesystem>
#include <cstring>
#include <fstream>

// Defined in the host library. Calling it makes this program really use that library, whose
// loading queues the module with the test readers.
extern "C" int vrexIOTestHostLinked();

namespace
{
namespace fs = std::filesystem;

// Returns an absolute path in the working directory. The temporary stream is destroyed at the end
// of its statement, so the content is written and the file closed before a reader opens it. The
// default content holds none of the phrases that steer the test readers.
std::string MakeFile(const std::string& name, const std::string& content = "test data")
{
  const std::string path = (fs::current_path() / name).string();
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

bool ModuleRegistered(const std::string& name)
{
  for (px::Module* module : px::ModuleRegistry::GetModules())
    if (module->GetName() == name)
      return true;
  return false;
}

// Keeps the order of the candidates, since that order is what the tests compare.
std::vector<std::string> Descriptions(const vrex::LoadInfo& info)
{
  std::vector<std::string> names;
  for (const auto& candidate : info.readers)
    names.push_back(candidate.description);
  return names;
}

// The test readers store their own name in the property "test.reader", which shows who produced
// the data. Anything but a single item with that property gives "?", so a comparison fails instead
// of reading a missing element.
std::string ReaderOf(const std::vector<vrex::BaseData::Pointer>& data)
{
  if (data.size() != 1 || !data[0]->GetProperty("test.reader"))
    return "?";
  return data[0]->GetProperty("test.reader")->GetValueAsString();
}

TEST(vrexIOUtil, FindsReadersOfAnAutoLoadedModuleByExtensionAndConfidence)
{
  ASSERT_EQ(42, vrexIOTestHostLinked());
  EXPECT_TRUE(ModuleRegistered("vrexIOTestHost"));
  const std::string file = MakeFile("a.vrextest");
  const vrex::LoadInfo info = vrex::IOUtil::GetReaderCandidates(file);
  // The look-up above must have loaded the queued module by now, as its readers are among the
  // expected candidates.
  EXPECT_TRUE(ModuleRegistered("vrexIOTestReaders"));
  // D declines; B and A are sure (B ranks higher), C is partial.
  const std::vector<std::string> expected = { "Test reader B", "Test reader A", "Test reader C" };
  EXPECT_EQ(expected, Descriptions(info));
  // Stops the test here if the count is wrong, because the lines below index up to element 2.
  ASSERT_EQ(3u, info.readers.size());
  EXPECT_EQ(vrex::IFileIO::Supported, info.readers[0].confidence);
  EXPECT_EQ(vrex::IFileIO::PartiallySupported, info.readers[2].confidence);
  EXPECT_EQ("application/vnd.vrex.test", info.readers[0].mimeTypeName);
  EXPECT_EQ("Test reader B", ReaderOf(vrex::IOUtil::Load(file)));
  // The extension has to match as a whole: "vrextest2" only begins with a registered one and finds
  // no reader.
  EXPECT_TRUE(vrex::IOUtil::GetReaderCandidates(MakeFile("a.vrextest2")).readers.empty());
}

// One row of the table below: the two lists given to the functor, and the reader descriptions that
// must remain, in order.
struct PreferenceCase
{
  std::vector<std::string> preferred;
  std::vector<std::string> ignored;
  std::vector<std::string> order;
};

TEST(vrexIOUtil, PreferenceListOrdersTheReaders)
{
  // Preferred readers come first in the order listed, even C, which is only partially confident.
  // An empty string counts as no entry. B is dropped when it is both preferred and ignored, so
  // ignoring wins. Preferred names that are not candidates, such as D, which declines the file,
  // change nothing.
  const PreferenceCase cases[] = {
    { {}, {}, { "Test reader B", "Test reader A", "Test reader C" } },
    { { "" }, { "" }, { "Test reader B", "Test reader A", "Test reader C" } },
    { { "Test reader C" }, { "" }, { "Test reader C", "Test reader B", "Test reader A" } },
    { { "Test reader A", "Test reader C" }, {}, { "Test reader A", "Test reader C", "Test reader B" } },
    { {}, { "Test reader B" }, { "Test reader A", "Test reader C" } },
    { { "Test reader B" }, { "Test reader B" }, { "Test reader A", "Test reader C" } },
    { { "VREX DICOM Reader v2 (autoselect)" }, { "" }, { "Test reader B", "Test reader A", "Test reader C" } },
    { { "Test reader D" }, {}, { "Test reader B", "Test reader A", "Test reader C" } },
  };
  const std::string file = MakeFile("b.vrextest");
  for (const PreferenceCase& c : cases)
  {
    // Fetched anew for each case, because the functor edits the list in place.
    vrex::LoadInfo info = vrex::IOUtil::GetReaderCandidates(file);
    const vrex::PreferenceListReaderOptionsFunctor functor(c.preferred, c.ignored);
    EXPECT_TRUE(functor(info));
    EXPECT_EQ(c.order, Descriptions(info));
    // Load takes the functor by pointer or as an object, and both forms must try the first reader
    // of the edited list.
    EXPECT_EQ(c.order.front(), ReaderOf(vrex::IOUtil::Load(file, &functor)));
    EXPECT_EQ(c.order.front(), ReaderOf(vrex::IOUtil::Load(file, functor)));
  }
}

TEST(vrexIOUtil, FallsBackWhenAReaderFailsAndReportsEveryReason)
{
  // B ranks highest and is tried first; its read throws, so A takes over. In the next line B
  // already declines when asked for its confidence and never becomes a candidate.
  EXPECT_EQ("Test reader A", ReaderOf(vrex::IOUtil::Load(MakeFile("c.vrextest", "Test reader B fails"))));
  EXPECT_EQ("Test reader A", ReaderOf(vrex::IOUtil::Load(MakeFile("d.vrextest", "unsupported by Test reader B"))));

  // Each reader searches the content for its own name and phrase, so one string can make all three
  // fail.
  const std::string file = MakeFile("e.vrextest", "Test reader A fails, Test reader B fails, Test reader C fails");
  try
  {
    vrex::IOUtil::Load(file);
    FAIL() << "loading succeeded";
  }
  catch (const vrex::Exception& e)
  {
    // The reasons are listed in the order of the attempts: B before A by ranking, then C with its
    // lower confidence.
    EXPECT_EQ("Unable to load file: " + file + "\n  Test reader B: Test reader B cannot read this file." +
                "\n  Test reader A: Test reader A cannot read this file." +
                "\n  Test reader C: Test reader C cannot read this file.",
              std::string(e.what()));
  }
}

// An allocation that fails in a reader is reported with the memory this
// program may still take, never as "std::bad_alloc".
TEST(vrexIOUtil, AFailedAllocationIsReportedWithTheMemoryFigures)
{
  // Each reader finds its phrase and throws std::bad_alloc from DoRead, so no reader is left to
  // fall back on.
  const std::string file = MakeFile("oom.vrextest", "Test reader A runs out of memory, Test reader B runs out of "
                                                    "memory, Test reader C runs out of memory");
  const std::string text = crg::testing::thrownDescription<vrex::Exception>([&] { vrex::IOUtil::Load(file); });
  // Only the fixed text up to the bracket is compared, since the figures after it depend on the
  // machine.
  EXPECT_EQ(0u, text.find("Unable to load file: " + file + "\n  Test reader B: it needs more memory than this "
                          "program may still take (")) << text;
  EXPECT_NE(std::string::npos, text.find(" bytes of physical memory")) << text;
  EXPECT_EQ(std::string::npos, text.find("bad_alloc")) << text;
}

// Returning false cancels the load, even though the list still holds readers.
class Cancel : public vrex::ReaderOptionsFunctorBase
{
public:
  bool operator()(vrex::LoadInfo&) const override { return false; }
};

// Returns true, so loading goes on, but with no candidate left. This must be reported differently
// from a cancellation.
class DropAll : public vrex::ReaderOptionsFunctorBase
{
public:
  bool operator()(vrex::LoadInfo& info) const override
  {
    info.readers.clear();
    return true;
  }
};

TEST(vrexIOUtil, OptionsMayCancelOrLeaveNoReader)
{
  const std::string file = MakeFile("f.vrextest");
  const struct
  {
    const vrex::ReaderOptionsFunctorBase* functor;
    std::string reason;
  } cases[] = { { new Cancel, "Loading was cancelled by the reader options." },
                { new DropAll, "The reader options left no reader to try." } };
  // The table owns its functors through plain pointers, and each is deleted at the end of its
  // round. The expected exception is therefore caught inside the loop, and ADD_FAILURE is used
  // because FAIL would return before the delete.
  for (const auto& c : cases)
  {
    try
    {
      vrex::IOUtil::Load(file, c.functor);
      ADD_FAILURE() << "loading succeeded";
    }
    catch (const vrex::Exception& e)
    {
      EXPECT_EQ("Unable to load file: " + file + "\n  " + c.reason, std::string(e.what()));
    }
    delete c.functor;
  }
}

// The writer half of a file IO may claim fewer extensions than its reader
// half; unnamed mime types get names from the registration.
TEST(vrexIOUtil, FileIOHalvesHaveTheirOwnMimeTypes)
{
  auto pointSet = vrex::PointSet::New();
  const std::string lower = (fs::current_path() / "g.vrexio").string();
  const std::string upper = (fs::current_path() / "g.VREXIO").string();
  vrex::IOUtil::Save(pointSet, lower);
  EXPECT_TRUE(fs::exists(lower));
  // The writer half registered only "vrexio", and extensions are matched with their case, so
  // "VREXIO" finds no writer. The check below makes sure that the refused save left no file
  // behind.
  EXPECT_THROW(vrex::IOUtil::Save(pointSet, upper), vrex::Exception);
  EXPECT_FALSE(fs::exists(upper));
  // As no writer makes the upper-case file, it is copied from the lower-case one; the reader half
  // does not look at the content.
  fs::copy_file(lower, upper);
  EXPECT_EQ("Test file IO", ReaderOf(vrex::IOUtil::Load(upper)));

  const vrex::LoadInfo info = vrex::IOUtil::GetReaderCandidates(upper);
  ASSERT_EQ(1u, info.readers.size());
  // The registration forms the name from the module name and the category, with "Test IO files"
  // turned into "test_io_files". Only this beginning is compared.
  const std::string prefix = "application/vnd.vrex.vrexIOTestReaders.test_io_files.";
  EXPECT_EQ(0u, info.readers[0].mimeTypeName.find(prefix)) << info.readers[0].mimeTypeName;

  vrex::IMimeTypeProvider* provider = vrex::CoreServices::GetMimeTypeProvider();
  const auto forLower = provider->GetMimeTypesForFile(lower);
  const auto forUpper = provider->GetMimeTypesForFile(upper);
  // The lower-case name matches the types of both halves, while the upper-case one matches only
  // the reader's, which lists both extensions.
  ASSERT_EQ(2u, forLower.size());
  ASSERT_EQ(1u, forUpper.size());
  EXPECT_EQ(info.readers[0].mimeTypeName, forUpper[0].GetName());
  EXPECT_EQ(2u, forUpper[0].GetExtensions().size());
}

TEST(vrexIOUtil, MimeTypeProviderListsTheRegisteredTypes)
{
  vrex::IMimeTypeProvider* provider = vrex::CoreServices::GetMimeTypeProvider();
  // The provider is the same object with the default context and with a null one.
  ASSERT_EQ(provider, vrex::CoreServices::GetMimeTypeProvider(nullptr));
  const std::vector<std::string> categories = provider->GetCategories();
  for (const char* category : { "Images", "Point sets", "Test files", "Test IO files" })
    EXPECT_NE(categories.end(), std::find(categories.begin(), categories.end(), category)) << category;
  const auto images = provider->GetMimeTypeForName("application/vnd.vrex.image");
  EXPECT_EQ("Images", images.GetCategory());
  // The test creates no such file, so the type has to come from the name alone, here with a
  // two-part extension.
  const auto forFile = provider->GetMimeTypesForFile("/data/scan.nii.gz");
  ASSERT_EQ(1u, forFile.size());
  EXPECT_EQ("application/vnd.vrex.image", forFile[0].GetName());
  ASSERT_EQ(1u, provider->GetMimeTypesForCategory("Point sets").size());
  EXPECT_EQ(std::vector<std::string>{ "vps" }, provider->GetMimeTypesForCategory("Point sets")[0].GetExtensions());
  // An unknown name gives a mime type with an empty name, not an exception.
  EXPECT_TRUE(provider->GetMimeTypeForName("application/none").GetName().empty());
}

// Crosses two data classes with two extensions: a writer is offered only when both fit. A point
// set therefore has no writer for "p.nrrd", although images do, and saving it has to throw.
TEST(vrexIOUtil, WritersAreChosenByDataClassAndExtension)
{
  auto pointSet = vrex::PointSet::New();
  auto image = vrex::Image::New();
  const unsigned int sizes[3] = { 2, 2, 2 };
  image->Initialize(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), 3, sizes);
  EXPECT_EQ(std::vector<std::string>{ "VREX point set writer" }, vrex::IOUtil::GetWriterCandidates(pointSet, "p.vps"));
  EXPECT_TRUE(vrex::IOUtil::GetWriterCandidates(image, "p.vps").empty());
  EXPECT_EQ(std::vector<std::string>{ "ITK image writer" }, vrex::IOUtil::GetWriterCandidates(image, "p.nrrd"));
  EXPECT_TRUE(vrex::IOUtil::GetWriterCandidates(pointSet, "p.nrrd").empty());
  try
  {
    vrex::IOUtil::Save(pointSet, "p.nrrd");
    FAIL() << "saving succeeded";
  }
  catch (const vrex::Exception& e)
  {
    EXPECT_EQ("Unable to save data of type PointSet to: p.nrrd", std::string(e.what()));
  }
}

// A reader registered here, in the test's own module, and withdrawn when it
// is destroyed.
class LocalReader : public vrex::AbstractFileReader
{
public:
  LocalReader()
    : AbstractFileReader(vrex::CustomMimeType("application/vnd.vrex.local"), "Local reader")
  {
    // The type given to the base class has no extension, so it is replaced here by one that claims
    // "vrextest". The ranking of 1000 puts this reader ahead of B, which has 10.
    vrex::CustomMimeType mimeType("application/vnd.vrex.local");
    mimeType.AddExtension("vrextest");
    SetMimeType(mimeType);
    SetRanking(1000);
  }
  LocalReader* Clone() const override { return new LocalReader(*this); }

protected:
  LocalReader(const LocalReader&) = default;
  std::vector<vrex::BaseData::Pointer> DoRead() override { return { vrex::PointSet::New().GetPointer() }; }
};

TEST(vrexIOUtil, DestroyedReadersAreWithdrawn)
{
  const std::string file = MakeFile("h.vrextest");
  {
    LocalReader reader;
    reader.RegisterService();
    EXPECT_EQ("Local reader", Descriptions(vrex::IOUtil::GetReaderCandidates(file)).front());
    reader.SetRanking(-5);
    // The new ranking applies although the reader is already registered. The order is now B with
    // 10, A with 0, this reader with -5, then C: confidence is compared before ranking, so C stays
    // last despite its 50.
    EXPECT_EQ("Local reader", Descriptions(vrex::IOUtil::GetReaderCandidates(file))[2]);
  }
  // The reader went out of scope without an explicit unregister call, so its destructor must have
  // withdrawn it.
  const auto names = Descriptions(vrex::IOUtil::GetReaderCandidates(file));
  EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "Local reader"));

  LocalReader unregistered;
  // An explicit null context registers nothing, unlike the call without an argument above.
  unregistered.RegisterService(nullptr);
  const auto after = Descriptions(vrex::IOUtil::GetReaderCandidates(file));
  EXPECT_EQ(after.end(), std::find(after.begin(), after.end(), "Local reader"));
}

// Loads and saves from several threads at once work on clones of the
// registered services.
TEST(vrexIOUtil, LoadsAndSavesFromSeveralThreads)
{
  auto image = vrex::Image::New();
  const unsigned int sizes[3] = { 6, 5, 4 };
  image->Initialize(vrex::MakeScalarPixelType<itk::Image<short, 3>>(), 3, sizes);
  auto* pixels = static_cast<short*>(image->GetVolumeData(0)->GetData());
  // Gives each voxel its own value, from -50 for the first to 783 for the last, so the byte
  // comparison also notices voxels in the wrong place. All values are written before the threads
  // start; afterwards they only read the image.
  for (int i = 0; i < 6 * 5 * 4; ++i)
    pixels[i] = static_cast<short>(i * 7 - 50);
  const std::string test = MakeFile("threads.vrextest");
  std::atomic<int> failures{ 0 };
  std::vector<std::thread> threads;
  for (int k = 0; k < 6; ++k)
    threads.emplace_back([&, k] {
      try
      {
        // Each thread saves to its own file, so no thread reads an image that another is writing.
        // Only the test file is shared, and it is just read.
        const std::string own = (fs::current_path() / ("thread" + std::to_string(k) + ".nrrd")).string();
        for (int round = 0; round < 10; ++round)
        {
          if (ReaderOf(vrex::IOUtil::Load(test)) != "Test reader B")
            ++failures;
          vrex::IOUtil::Save(image, own);
          const auto data = vrex::IOUtil::Load(own);
          // The raw pointer is valid only while data holds the image, so the comparison stays
          // within the same round.
          const auto* loaded = dynamic_cast<const vrex::Image*>(data.at(0).GetPointer());
          if (!loaded || std::memcmp(loaded->GetVolumeData(0)->GetData(), pixels, 6 * 5 * 4 * sizeof(short)) != 0)
            ++failures;
        }
      }
      catch (const std::exception& e)
      {
        ADD_FAILURE() << e.what();
        ++failures;
      }
    });
  // All threads must have ended before the counter is read and before the locals they captured by
  // reference go away.
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(0, failures.load());
}

// A preferences service registered with a higher ranking replaces the
// built-in one for every module.
class OtherPreferences : public vrex::IPreferencesService
{
public:
  // No preferences are behind this stub, so it must not stay registered beyond the test that uses
  // it.
  vrex::IPreferences* GetSystemPreferences() override { return nullptr; }
  void InitializeStorage(const std::string&) override {}
  std::string GetStorageFile() const override { return "other"; }
  void Flush() override {}
};

TEST(vrexCoreServices, BestRankedServiceWins)
{
  // Remembered first, so that the test can tell that the same built-in service returns at the end.
  vrex::IPreferencesService* builtIn = vrex::CoreServices::GetPreferencesService();
  ASSERT_NE(nullptr, builtIn);
  EXPECT_EQ(builtIn, vrex::CoreServices::GetPreferencesService(nullptr));
  OtherPreferences other;
  px::ServiceProperties properties;
  properties[px::SERVICE_RANKING] = 10;
  auto registration = px::GetModuleContext()->RegisterService<vrex::IPreferencesService>(&other, properties);
  EXPECT_EQ(&other, vrex::CoreServices::GetPreferencesService());
  EXPECT_EQ(&other, vrex::CoreServices::GetPreferencesService(nullptr));
  // Withdrawn while the stub still exists, since it lives on the stack and the registry would
  // otherwise keep a pointer to a destroyed object. The built-in service is then the best one
  // again.
  registration.Unregister();
  EXPECT_EQ(builtIn, vrex::CoreServices::GetPreferencesService());
}
} // namespace
