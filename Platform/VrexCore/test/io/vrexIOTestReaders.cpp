// Auto-load module of the IO tests: test readers of ".vrextest" files with
// different confidences and rankings, and a reader/writer pair whose writer
// half claims fewer extensions than its reader half.
#include "vrexAbstractFileIO.h"
#include "vrexException.h"
#include "vrexPointSet.h"
#include "vrexStringProperty.h"

#include <pxModule.h>
#include <pxModuleActivator.h>
#include <pxModuleRegistry.h>

#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

namespace
{
std::string Content(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

vrex::CustomMimeType TestMimeType()
{
  vrex::CustomMimeType mimeType("application/vnd.vrex.test");
  mimeType.SetCategory("Test files");
  mimeType.AddExtension("vrextest");
  return mimeType;
}

// Reads any ".vrextest" file into a point set that names the reader. The
// file content steers it: "unsupported by <name>" makes it decline,
// "<name> fails" makes its read fail, "<name> runs out of memory" makes an
// allocation of its read fail.
class TestReader : public vrex::AbstractFileReader
{
public:
  TestReader(const std::string& name, ConfidenceLevel confidence, int ranking)
    : AbstractFileReader(TestMimeType(), name)
    , m_Confidence(confidence)
  {
    SetRanking(ranking);
  }

  ConfidenceLevel GetReaderConfidenceLevel() const override
  {
    if (AbstractFileReader::GetReaderConfidenceLevel() == Unsupported)
      return Unsupported;
    if (Content(GetLocalFileName()).find("unsupported by " + GetDescription()) != std::string::npos)
      return Unsupported;
    return m_Confidence;
  }

  TestReader* Clone() const override { return new TestReader(*this); }

protected:
  std::vector<vrex::BaseData::Pointer> DoRead() override
  {
    if (Content(GetLocalFileName()).find(GetDescription() + " fails") != std::string::npos)
      vrexThrow() << GetDescription() << " cannot read this file.";
    if (Content(GetLocalFileName()).find(GetDescription() + " runs out of memory") != std::string::npos)
      throw std::bad_alloc();
    auto pointSet = vrex::PointSet::New();
    pointSet->SetProperty("test.reader", vrex::StringProperty::New(GetDescription()));
    return { pointSet.GetPointer() };
  }

private:
  TestReader(const TestReader&) = default;
  ConfidenceLevel m_Confidence;
};

// Reader and writer of point sets as text; the writer half offers
// "vrexio" only, the reader half also "VREXIO". The mime types get their
// names from the registration. Like a module's IO service, it finds its
// module context itself.
class TestFileIO : public vrex::AbstractFileIO
{
public:
  TestFileIO()
    : AbstractFileIO("PointSet")
  {
    vrex::CustomMimeType mimeType;
    mimeType.SetCategory("Test IO files");
    mimeType.AddExtension("vrexio");
    SetWriterMimeType(mimeType);
    SetWriterDescription("Test file IO");
    mimeType.AddExtension("VREXIO");
    SetReaderMimeType(mimeType);
    SetReaderDescription("Test file IO");
    px::Module* module = px::ModuleRegistry::GetModule("vrexIOTestReaders");
    RegisterService(module ? module->GetModuleContext() : nullptr);
  }

  TestFileIO* IOClone() const override { return new TestFileIO(*this); }

  void Write() override
  {
    const auto* pointSet = dynamic_cast<const vrex::PointSet*>(GetInput());
    if (!pointSet)
      vrexThrow() << "Test file IO writes point sets only.";
    std::ofstream out(GetOutputLocation());
    out << "points " << pointSet->GetSize(0) << "\n";
    if (!out)
      vrexThrow() << "Test file IO cannot write " << GetOutputLocation();
  }

protected:
  TestFileIO(const TestFileIO&) = default;

  std::vector<vrex::BaseData::Pointer> DoRead() override
  {
    auto pointSet = vrex::PointSet::New();
    pointSet->SetProperty("test.reader", vrex::StringProperty::New(GetReaderDescription()));
    return { pointSet.GetPointer() };
  }
};

class Activator : public px::ModuleActivator
{
public:
  void Load(px::ModuleContext* context) override
  {
    const struct
    {
      const char* name;
      vrex::IFileIO::ConfidenceLevel confidence;
      int ranking;
    } readers[] = { { "Test reader A", vrex::IFileIO::Supported, 0 },
                    { "Test reader B", vrex::IFileIO::Supported, 10 },
                    { "Test reader C", vrex::IFileIO::PartiallySupported, 50 },
                    { "Test reader D", vrex::IFileIO::Unsupported, 100 } };
    for (const auto& r : readers)
    {
      m_Readers.push_back(std::make_unique<TestReader>(r.name, r.confidence, r.ranking));
      m_Readers.back()->RegisterService(context);
    }
    m_FileIO = std::make_unique<TestFileIO>();
  }

  void Unload(px::ModuleContext*) override
  {
    m_FileIO.reset();
    m_Readers.clear();
  }

private:
  std::vector<std::unique_ptr<TestReader>> m_Readers;
  std::unique_ptr<TestFileIO> m_FileIO;
};
} // namespace

PX_EXPORT_MODULE_ACTIVATOR(Activator)
