// Writes the colour-profile resources of the utilities library: "rec709.icc" (Rec. 709
// primaries and transfer, D65) and "ProPhoto.icc" (ROMM primaries, D50, linear).
// Usage: KorvaneMakeProfiles <folder>

#include <lcms2.h>
#include <cstdio>
#include <string>

namespace {

// One curve serves all three channels. It stays the caller's, who frees it after this returns.
bool makeProfilesWrite(const std::string& path, const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries,
                       cmsToneCurve* curve, const char* description)
{
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    if (!profile)
        return false;
    // The tag write stores its own copy of the text, so the text can be freed before the profile
    // is saved.
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    const bool saved = cmsSaveProfileToFile(profile, path.c_str());
    cmsCloseProfile(profile);
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // Rec. 709: the inverse of the camera curve, V = 1.099 L^0.45 − 0.099 above 0.018, else 4.5 L.
    const cmsFloat64Number rec709[5] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
    // Type 4 takes its parameters as g, a, b, c, d: (a * V + b)^g from d upwards and c * V below.
    // A signal of 1.0 gives (1/1.099 + 0.099/1.099)^g = 1, and just below 0.081 the straight part
    // gives about 0.081 / 4.5 = 0.018.
    cmsToneCurve* rec709Curve = cmsBuildParametricToneCurve(nullptr, 4, rec709);
    const bool rec709Saved = makeProfilesWrite(folder + "/rec709.icc", {0.3127, 0.3290, 1.0},
                                               {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}}, rec709Curve,
                                               "Rec. 709");
    cmsFreeToneCurve(rec709Curve);
    // A gamma of 1.0 is the identity curve, which makes this profile linear.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    const bool proPhotoSaved = makeProfilesWrite(folder + "/ProPhoto.icc", {0.3457, 0.3585, 1.0},
                                                 {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}},
                                                 linear, "ProPhoto RGB Linear");
    cmsFreeToneCurve(linear);
    // Both results are looked at only here, so a failure of the first profile does not keep the
    // second from being attempted.
    if (!rec709Saved || !proPhotoSaved) {
        std::fprintf(stderr, "could not write the profiles into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
