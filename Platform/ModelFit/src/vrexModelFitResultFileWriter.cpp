#include "vrexModelFitResultFileWriter.h"

#include "vrexModelFitConstants.h"
#include "vrexModelFitResultHelper.h"

#include <vrexIOUtil.h>
#include <vrexStringProperty.h>
#include <vrexUIDGenerator.h>

#include <cstdio>
#include <map>
#include <unistd.h>

namespace vrex
{
std::string MakeResultFileNameSafe(const std::string& name)
{
  std::string safe;
  for (const char c : name)
  {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c == '+' || c == '^';
    safe += kept ? c : '_';
  }
  if (safe.find("..") != std::string::npos)
    for (char& c : safe)
      if (c == '.')
        c = '_';
  return safe.empty() ? "_" : safe;
}

void storeModelFitGeneratorResults(const std::string& pathTemplate,
                                   ParameterFitImageGeneratorBase* generator,
                                   const modelFit::ModelFitInfo* fitInfo)
{
  if (!generator)
    vrexThrow() << "Cannot store fit results without a generator.";
  const std::string::size_type slash = pathTemplate.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : pathTemplate.substr(0, slash == 0 ? 1 : slash);
  const std::string fileName = slash == std::string::npos ? pathTemplate : pathTemplate.substr(slash + 1);
  const std::string stem = IOUtil::GetFileStem(pathTemplate);
  std::string extension = fileName.size() > stem.size() ? fileName.substr(stem.size()) : "";
  if (extension.empty())
    extension = ".nrrd";
  if (stem.empty())
    vrexThrow() << "The result file template \"" << pathTemplate << "\" names no file.";

  struct Result
  {
    std::string name;
    std::string type;
    Image::Pointer image;
    std::string path;
    std::string temporary;
  };
  std::vector<Result> results;
  const std::pair<ParameterFitImageGeneratorBase::ParameterImageMapType, modelFit::Parameter::Type> tables[] = {
    { generator->GetParameterImages(), modelFit::Parameter::Type::Parameter },
    { generator->GetDerivedParameterImages(), modelFit::Parameter::Type::Derived },
    { generator->GetCriterionImages(), modelFit::Parameter::Type::Criterion },
    { generator->GetEvaluationParameterImages(), modelFit::Parameter::Type::Evaluation },
  };
  std::map<std::string, std::string> byPath;
  const std::string base = directory + "/" + stem + "_";
  for (const auto& [images, type] : tables)
    for (const auto& [name, image] : images)
    {
      if (!image)
        continue;
      Result result{ name, modelFit::Parameter::TypeToString(type), image, base + MakeResultFileNameSafe(name) + extension,
                     "" };
      const auto known = byPath.find(result.path);
      if (known != byPath.end())
        vrexThrow() << "The results \"" << known->second << "\" and \"" << name << "\" would both be written to "
                    << result.path << ".";
      byPath[result.path] = name;
      results.push_back(result);
    }
  if (results.empty())
    vrexThrow() << "The generator has no results to store.";
  if (access(directory.c_str(), W_OK | X_OK) != 0)
    vrexThrow() << "Cannot write fit results into the directory \"" << directory << "\".";

  const std::string token = UIDGenerator("tmp").GetUID();
  const auto removeTemporaries = [&results]() {
    for (const auto& result : results)
      if (!result.temporary.empty())
        std::remove(result.temporary.c_str());
  };
  try
  {
    for (auto& result : results)
    {
      if (fitInfo)
      {
        modelFit::SetModelFitDataProperties(result.image, fitInfo);
        result.image->SetProperty(ModelFitConstants::PARAMETER_NAME_PROPERTY_NAME(),
                                  StringProperty::New(result.name));
        result.image->SetProperty(ModelFitConstants::PARAMETER_TYPE_PROPERTY_NAME(),
                                  StringProperty::New(result.type));
      }
      // The temporary keeps the extension, which chooses the file format.
      result.temporary = directory + "/." + stem + "_" + token + "_" + std::to_string(&result - results.data()) +
                         extension;
      IOUtil::Save(result.image, result.temporary);
    }
  }
  catch (...)
  {
    removeTemporaries();
    throw;
  }
  for (auto& result : results)
  {
    if (std::rename(result.temporary.c_str(), result.path.c_str()) != 0)
    {
      removeTemporaries();
      vrexThrow() << "Cannot move the fit result \"" << result.name << "\" to " << result.path << ".";
    }
    result.temporary.clear();
  }
}
} // namespace vrex
