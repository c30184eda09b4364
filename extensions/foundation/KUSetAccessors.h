#pragma once

#include "extensions/foundation/KUArrayAccessors.h"

// NSSet(NSSet_KUAccessors). Sets travel as lists of their members; the filters keep the members'
// order and answer the same as for arrays.
namespace KUSetAccessors {

using KUArrayAccessors::containsObjectWithValue;
using KUArrayAccessors::objectsWithBOOL;
using KUArrayAccessors::objectsWithValue;
using KUArrayAccessors::sortedArrayUsingKey;

} // namespace KUSetAccessors
