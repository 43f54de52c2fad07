/*
 * Defines the destructor of the model traits interface out of line.
 */
#include "vrexModelTraitsInterface.h"

vrex::ModelTraitsInterface::~ModelTraitsInterface() = default;
