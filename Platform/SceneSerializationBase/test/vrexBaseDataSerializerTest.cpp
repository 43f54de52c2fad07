// The serialiser base: settings, unique file names, and a serialiser found
// through ITK's object factory as scene writing finds it.
#include "vrexBaseDataSerializer.h"
#include <vrexClassByNameFactory.h>

#include <vrexException.h>
#include <vrexPlatformDiagnostics.h>
#include <vrexPointSet.h>

#include <itkCreateObjectFunction.h>
#include <itkObjectFactoryBase.h>
#include <itkVersion.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace
{
namespace fs = std::filesystem;

// Writes the point count of a point set as text.
class PointSetTextSerializer : public vrex::BaseDataSerializer
{
public:
  vrexClassMacro(PointSetTextSerializer, vrex::BaseDataSerializer);
  itkFactorylessNewMacro(Self);

  // Returns the bare file name, relative to the working directory, or an empty string when nothing
  // was written. Data, hint and directory have to be set before the call, since the name is built
  // from the last two.
  std::string Serialize() override
  {
    // The cast gives null for data of another class and for no data at all, so one test covers
    // both.
    const auto* pointSet = dynamic_cast<const vrex::PointSet*>(m_Data.GetPointer());
    if (!pointSet)
      return "";
    const std::string name = GetUniqueFilenameInWorkingDirectory() + "_" + m_FilenameHint + ".txt";
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // name goes back to the caller.
    std::ofstream(m_WorkingDirectory + "/" + name) << pointSet->GetSize(0);
    return name;
  }
};

// Answers requests for "PointSetSerializer" with a PointSetTextSerializer, so that the class name
// and the file written show which of two serialisers under the same name was chosen.
class PointSetTextSerializerFactory : public itk::ObjectFactoryBase
{
public:
  using Self = PointSetTextSerializerFactory;
  using Pointer = itk::SmartPointer<Self>;
  itkFactorylessNewMacro(Self);
  const char* GetITKSourceVersion() const override { return ITK_SOURCE_VERSION; }
  const char* GetDescription() const override { return "Test factory of PointSetSerializer"; }

protected:
  PointSetTextSerializerFactory()
  {
    RegisterOverride("PointSetSerializer", "PointSetTextSerializer", "Test factory of PointSetSerializer", true,
                     itk::CreateObjectFunction<PointSetTextSerializer>::New());
  }
};

TEST(vrexBaseDataSerializer, KeepsItsSettings)
{
  auto serializer = PointSetTextSerializer::New();
  auto pointSet = vrex::PointSet::New();
  const auto before = serializer->GetMTime();
  serializer->SetData(pointSet);
  serializer->SetFilenameHint("points");
  serializer->SetWorkingDirectory("/scene");
  EXPECT_GT(serializer->GetMTime(), before);
  EXPECT_EQ(pointSet.GetPointer(), serializer->GetData());
  EXPECT_EQ("points", serializer->GetFilenameHint());
  EXPECT_EQ("/scene", serializer->GetWorkingDirectory());
  // The order runs from the class itself to its base; the search by hierarchy below relies on it
  // to meet the most specific serialiser first.
  EXPECT_EQ((std::vector<std::string>{ "PointSetTextSerializer", "BaseDataSerializer" }),
            serializer->GetClassHierarchy());
}

TEST(vrexBaseDataSerializer, UniqueNamesAreNewInTheDirectory)
{
  auto serializer = PointSetTextSerializer::New();
  const std::string directory = fs::current_path().string();
  serializer->SetWorkingDirectory(directory);
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i)
  {
    const std::string name = serializer->GetUniqueFilenameInWorkingDirectory();
    EXPECT_EQ(32u, name.size());
    EXPECT_EQ(std::string::npos, name.find_first_not_of("0123456789abcdef")) << name;
    // rfind with start 0 can match nowhere but at the first character, so this tests for a prefix.
    // The scan comes before this round's file is written, which would otherwise be found itself.
    for (const auto& entry : fs::directory_iterator(directory))
      EXPECT_NE(0u, entry.path().filename().string().rfind(name, 0));
    names.insert(name);
    // The file starts with the name but is not equal to it, so the next rounds meet the name as a
    // prefix in use.
    std::ofstream(directory + "/" + name + "_taken.txt") << i;
  }
  EXPECT_EQ(50u, names.size());
}

TEST(vrexBaseDataSerializer, UniqueNameNeedsAnExistingDirectory)
{
  auto serializer = PointSetTextSerializer::New();
  // No directory has been set yet; the two cases below are a path that does not exist and a path
  // that is a plain file.
  EXPECT_THROW(serializer->GetUniqueFilenameInWorkingDirectory(), vrex::Exception);
  serializer->SetWorkingDirectory((fs::current_path() / "missing").string());
  EXPECT_THROW(serializer->GetUniqueFilenameInWorkingDirectory(), vrex::Exception);
  std::ofstream("plainfile") << "x";
  serializer->SetWorkingDirectory((fs::current_path() / "plainfile").string());
  EXPECT_THROW(serializer->GetUniqueFilenameInWorkingDirectory(), vrex::Exception);
}

TEST(vrexBaseDataSerializer, SceneWritingFindsSerialisersThroughTheObjectFactory)
{
  auto pointSet = vrex::PointSet::New();
  pointSet->InsertPoint(vrex::Point3D());
  pointSet->InsertPoint(vrex::Point3D());
  // The built-in point-set serialiser is there while the library is loaded;
  // a factory in front of it overrides it.
  auto builtIn = vrex::CreateInstanceByClassName("PointSetSerializer");
  ASSERT_TRUE(builtIn);
  EXPECT_STREQ("PointSetSerializer", builtIn->GetNameOfClass());
  auto factory = PointSetTextSerializerFactory::New();
  // At the front, this factory is asked before the one that holds the built-in serialiser; at the
  // back, the built-in one would answer first.
  itk::ObjectFactoryBase::RegisterFactory(factory, itk::ObjectFactoryEnums::InsertionPosition::INSERT_AT_FRONT, 0);

  // As scene writing does: the first class of the hierarchy with a serialiser.
  vrex::BaseDataSerializer::Pointer serializer;
  for (const std::string& name : pointSet->GetClassHierarchy())
  {
    itk::LightObject::Pointer instance = vrex::CreateInstanceByClassName(name + "Serializer");
    // The instance pointer ends with the round, so serializer takes a reference of its own. No
    // instance, or one of another kind, casts to null and the loop goes on to the next base class.
    serializer = dynamic_cast<vrex::BaseDataSerializer*>(instance.GetPointer());
    if (serializer)
      break;
  }
  ASSERT_TRUE(serializer);
  EXPECT_STREQ("PointSetTextSerializer", serializer->GetNameOfClass());
  serializer->SetData(pointSet);
  serializer->SetFilenameHint("landmarks");
  serializer->SetWorkingDirectory(fs::current_path().string());
  const std::string name = serializer->Serialize();
  // The 32 digits of the unique part and the 14 characters of "_landmarks.txt" make 46.
  ASSERT_EQ(32u + std::string("_landmarks.txt").size(), name.size());
  std::ifstream in(name);
  int count = 0;
  in >> count;
  EXPECT_EQ(2, count);

  // The factory list is shared by the whole process; left registered, this factory would also
  // answer in later tests.
  itk::ObjectFactoryBase::UnRegisterFactory(factory);
  EXPECT_STREQ("PointSetSerializer", vrex::CreateInstanceByClassName("PointSetSerializer")->GetNameOfClass());
}

class PlainSerializer : public vrex::BaseDataSerializer
{
public:
  vrexClassMacro(PlainSerializer, vrex::BaseDataSerializer);
  itkFactorylessNewMacro(Self);
};

TEST(vrexBaseDataSerializer, BaseWritesNothingAndSaysSo)
{
  std::vector<std::string> errors;
  vrex::platform::Diagnostics::SetSink([&](vrex::platform::Diagnostics::Level level, const std::string& text) {
    if (level == vrex::platform::Diagnostics::Level::Error)
      errors.push_back(text);
  });
  const fs::path directory = fs::current_path() / "plainscene";
  fs::create_directory(directory);
  auto serializer = PlainSerializer::New();
  serializer->SetData(vrex::PointSet::New());
  serializer->SetWorkingDirectory(directory.string());
  EXPECT_EQ("", serializer->Serialize());
  // The sink holds a reference to errors, so it has to be taken off before that vector goes out of
  // scope.
  vrex::platform::Diagnostics::SetSink(nullptr);
  ASSERT_EQ(1u, errors.size());
  EXPECT_NE(std::string::npos, errors[0].find("PointSet")) << errors[0];
  EXPECT_TRUE(fs::is_empty(directory));
}
TEST(vrexBaseDataSerializer, HintsAlwaysNameOneFileInTheDirectory)
{
  // In these cases the length stays the same: a separator or control character becomes one
  // underscore and a pair of dots becomes two. In "x...y" the first two dots are a pair and the
  // third stands alone, which gives "x__.y".
  const struct
  {
    std::string hint;
    std::string clean;
  } cases[] = {
    { "Reg #1", "Reg #1" },
    { "", "" },
    { "a/b\\c", "a_b_c" },
    { "../../etc/passwd", "______etc_passwd" },
    { "tab\tnew\nline", "tab_new_line" },
    { "..", "__" },
    { "x...y", "x__.y" },
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.clean, vrex::BaseDataSerializer::SanitizeFilenameHint(c.hint)) << c.hint;
  // Long hints are cut at a character boundary.
  std::string longHint;
  for (int i = 0; i < 100; ++i)
    longHint += "\xC3\xA9"; // é
  const std::string cut = vrex::BaseDataSerializer::SanitizeFilenameHint(longHint);
  EXPECT_LE(cut.size(), vrex::BaseDataSerializer::MaximumHintLength);
  // Each character takes two bytes, 200 in all, so an odd length would mean a cut inside a
  // character.
  EXPECT_EQ(0u, cut.size() % 2);
}
} // namespace
