/*
 * Explicitly instantiates GenericProperty for the listed scalar, vector and point types, so their
 * code is generated here.
 */
#include "vrexGenericProperty.h"

namespace vrex
{
template class GenericProperty<bool>;
template class GenericProperty<int>;
template class GenericProperty<unsigned int>;
template class GenericProperty<float>;
template class GenericProperty<double>;
template class GenericProperty<Vector3D>;
template class GenericProperty<Point3D>;
} // namespace vrex
