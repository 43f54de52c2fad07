// The typed readers of the ten scalar pixel types in 2D.
#include "crgImageReader.tpp"

CRG_IMAGE_READER_INSTANTIATE_SCALAR_TYPES(2)
