#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_openEXRHeaderInfo.h"

class cd_DNGTags;

// The net matrix from camera RGB to the output RGB of the write record's header chromaticities,
// the camera's as-shot white adapted (Bradford) to the header's white, scaled so that camera
// (1, 1, 1) has a largest output component of 1; stored in colorMatrixFromSourceRGBToOutputRGB.
// Warns on standard error when the as-shot neutral does not come out neutral.
void determineNetColorMatrix(cd_DNGTags& tags, MetaWriteClip& writeParams, bool verbose);

// The net matrix from camera RGB to the generic RGB space (D50 white) with the white of the
// colour temperature `kelvin` on the Planckian locus as the source white; the camera-to-XYZ
// matrix stays the as-shot one. Throws "cd_fullColorMatrix - color matrix from source to out RGB
// invalid" when the result sums to zero (also when the tags have no camera-to-XYZ matrix).
void determineNetColorMatrixNonEXRWithCustomWB(cd_DNGTags& tags, MetaWriteClip& writeParams, bool verbose, float kelvin);
