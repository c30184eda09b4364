/*
 * Fills a chromaticity pair with the two values, unchanged and unchecked.
 */
#include "decoders/cinemadng/DNGprocessor/KRXYCoordinate.h"

extern "C" __KRXYCoordinate KRXYCoordinateMake(double x, double y)
{
    return __KRXYCoordinate{x, y};
}
