#ifndef VREX_SCRIPTED_GENERATORS_H
#define VREX_SCRIPTED_GENERATORS_H

// Generators for the job tests that send a fixed event sequence (start, progress 0.5, then 1 on
// success) and then return images or fail as the script says: the rows of the jobs' signal tables.

#include <vrexDescriptionParameterImageGeneratorBase.h>
#include <vrexException.h>
#include <vrexImage.h>
#include <vrexParameterFitImageGeneratorBase.h>
#include <vrexPixelType.h>

#include <map>
#include <stdexcept>
#include <string>

namespace vrex::testing
{
  enum class Outcome
  {
    Images,        // one image per name
    NoImages,      // empty tables
    NullImage,     // the images, and a null image under "nullImage"
    VrexException, // vrex::Exception carrying Latin-1 bytes
    StdException,  // std::runtime_error
    Int            // a thrown int
  };

  /** The Latin-1 bytes of the scripted vrex::Exception and the text they read as. */
  inline const char* Latin1Failure() { return "Fehler in \xC4rger \xFC" "ber \xDF"; }
  inline QString Latin1FailureText() { return QString::fromUtf8("Fehler in Ärger über ß"); }

  inline Image::Pointer MakeVolume(double value)
  {
    auto image = Image::New();
    const unsigned int size[3] = { 2, 2, 1 };
    image->Initialize(MakePixelTypeOfPixel<double>(), 3, size);
    auto* data = static_cast<double*>(image->GetVolumeData(0)->GetData());
    for (int i = 0; i < 4; ++i)
    {
      data[i] = value;
    }
    return image;
  }

  inline std::map<std::string, Image::Pointer> ScriptedImages(Outcome outcome,
                                                              std::initializer_list<const char*> names)
  {
    std::map<std::string, Image::Pointer> images;
    if (outcome == Outcome::NoImages)
    {
      return images;
    }
    double value = 1.0;
    for (const char* name : names)
    {
      images[name] = MakeVolume(value++);
    }
    if (outcome == Outcome::NullImage)
    {
      images["nullImage"] = nullptr;
    }
    return images;
  }

  /** Sends the start and a half-way progress, then fails when the script says so. */
  template <class TGenerator>
  void ScriptedStart(TGenerator* generator, Outcome outcome, void (TGenerator::*start)(), void (TGenerator::*progress)(double))
  {
    (generator->*start)();
    (generator->*progress)(0.5);
    switch (outcome)
    {
      case Outcome::VrexException:
        vrexThrow() << Latin1Failure();
      case Outcome::StdException:
        throw std::runtime_error("scripted failure");
      case Outcome::Int:
        throw 42;
      default:
        break;
    }
  }

  class ScriptedFitGenerator : public ParameterFitImageGeneratorBase
  {
  public:
    vrexClassMacro(ScriptedFitGenerator, ParameterFitImageGeneratorBase);
    vrexNewMacro(Self);
    Outcome outcome = Outcome::Images;

  protected:
    void DoGenerate(Results& results) override
    {
      ScriptedStart<ParameterFitImageGeneratorBase>(this, outcome, &Self::SignalStart, &Self::SignalProgress);
      results.parameters = ScriptedImages(outcome, { "offset", "slope" });
      results.derived = ScriptedImages(outcome == Outcome::NullImage ? Outcome::Images : outcome, { "sum" });
      results.criteria = ScriptedImages(outcome == Outcome::NullImage ? Outcome::Images : outcome, { "crit" });
      results.evaluation = ScriptedImages(outcome == Outcome::NullImage ? Outcome::Images : outcome, { "Chi^2" });
      SignalProgress(1.0);
    }
  };

  class ScriptedDescriptionGenerator : public DescriptionParameterImageGeneratorBase
  {
  public:
    vrexClassMacro(ScriptedDescriptionGenerator, DescriptionParameterImageGeneratorBase);
    vrexNewMacro(Self);
    Outcome outcome = Outcome::Images;

  protected:
    ParameterImageMapType DoGenerate() override
    {
      ScriptedStart<DescriptionParameterImageGeneratorBase>(this, outcome, &Self::SignalStart, &Self::SignalProgress);
      auto images = ScriptedImages(outcome, { "MRT", "AUC", "TimeToPeak" });
      SignalProgress(1.0);
      return images;
    }
  };
} // namespace vrex::testing

#endif
