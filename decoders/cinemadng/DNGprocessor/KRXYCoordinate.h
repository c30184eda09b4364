#pragma once

// A CIE xy chromaticity pair.
struct __KRXYCoordinate
{
    double x;
    double y;
};
typedef struct __KRXYCoordinate KRXYCoordinate;

extern "C" __KRXYCoordinate KRXYCoordinateMake(double x, double y);
