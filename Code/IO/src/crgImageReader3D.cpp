// The typed readers of the ten scalar pixel types in 3D.
#include "crgImageReader.tpp"

CRG_IMAGE_READER_INSTANTIATE_SCALAR_TYPES(3)
