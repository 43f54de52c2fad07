#ifndef VREXMODELFITRESULTFILEWRITER_H
#define VREXMODELFITRESULTFILEWRITER_H

#include "vrexModelFitInfo.h"
#include "vrexParameterFitImageGeneratorBase.h"

namespace vrex
{
// The file-safe form of a result name: letters, digits and "-_.+^" stay,
// every other character (directory separators, blanks, control characters,
// ...) becomes "_"; a name that would contain ".." gets all its dots
// replaced by "_"; an empty name becomes "_".
VREXMODELFIT_EXPORT std::string MakeResultFileNameSafe(const std::string& name);

// Writes every result image of the generator (parameters, derived,
// criteria with debug outputs, evaluation parameters) through IOUtil::Save
// as "<dir>/<stem>_<safe name><ext>", with stem and extension of
// pathTemplate as IOUtil::GetFileStem sees them (".nrrd" when it has
// none). With fit information each image first gets its properties.
//
// Before anything is written, two results that map to one file name, a
// generator without results or a directory that cannot be written raise a
// vrex::Exception. All files are written under temporary names in the same
// directory and renamed only after every write succeeded: a failure leaves
// no partial set and replaces no existing file.
VREXMODELFIT_EXPORT void storeModelFitGeneratorResults(const std::string& pathTemplate,
                                                       ParameterFitImageGeneratorBase* generator,
                                                       const modelFit::ModelFitInfo* fitInfo = nullptr);
} // namespace vrex

#endif
