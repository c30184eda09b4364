// Writes the pre/post LUT panel's preset LUTs into the folder given: 33-point ".cube" files
// made from formulas (a log curve decoded to scene-linear light, a gentle highlight roll-off,
// then the Rec. 709 transfer), and an identity.

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Clamping first keeps pow away from negative light and caps the output at 1. The two branches
// meet at the switch point: 4.5 * 0.018 is 0.081, and the power branch gives about 0.081 there
// too.
double rec709(double linear)
{
    linear = std::fmax(0.0, std::fmin(1.0, linear));
    return linear < 0.018 ? 4.5 * linear : 1.099 * std::pow(linear, 0.45) - 0.099;
}

// Above 0.8 the light is bent towards 1 instead of clipping.
double rollOff(double linear)
{
    // Both pieces have the value 0.8 and slope 1 at the join, so no edge shows. Light of 1.0
    // becomes 0.8 + 0.2 * (1 - 1/e), about 0.926, and brighter light approaches 1 without passing
    // it.
    return linear < 0.8 ? linear : 0.8 + 0.2 * (1.0 - std::exp(-(linear - 0.8) / 0.2));
}

double logC(double v)
{
    const double cut = 0.010591, a = 5.555556, b = 0.052272, c = 0.247190, d = 0.385537, e = 5.367655, f = 0.092809;
    // The switch point e * cut + f is about 0.1497. Codes below f give slightly negative light on
    // the straight part, which rec709 later clamps to 0.
    return v > e * cut + f ? (std::pow(10.0, (v - d) / c) - b) / a : (v - f) / e;
}

double sLog1(double v)
{
    return std::pow(10.0, (v - 0.616596 - 0.03) / 0.432699) - 0.037584;
}

double sLog2(double v)
{
    return 219.0 / 155.0 * (std::pow(10.0, (v - 0.616596 - 0.03) / 0.432699) - 0.037584);
}

double cLog(double v)
{
    return (std::pow(10.0, (v - 0.0730597) / 0.529136) - 1.0) / 10.1596;
}

bool writeCube(const std::string& path, const std::string& title, const std::function<double(double)>& channel)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    const int n = 33;
    std::fprintf(file, "TITLE \"%s\"\nLUT_3D_SIZE %d\n", title.c_str(), n);
    // Red must vary fastest in a .cube file, so it is the innermost loop. Dividing by n - 1 makes
    // index 32 exactly 1.0.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                std::fprintf(file, "%.6f %.6f %.6f\n", channel(r / double(n - 1)), channel(g / double(n - 1)),
                             channel(b / double(n - 1)));
    // Closing flushes the lines still buffered, so a failure here also counts as a failed write.
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: KorvaneMakePresetLUTs <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    struct Preset
    {
        const char* name;
        std::function<double(double)> channel;
    };
    // Each name becomes both the file name and the TITLE. Apart from the identity, a curve is
    // decoded to linear light first, because rollOff and rec709 expect linear input.
    const Preset presets[] = {
        {"Identity", [](double v) { return v; }},
        {"REDgamma2", [](double v) { return rec709(rollOff(0.9 * std::pow(v, 2.2))); }},
        {"REDgamma3", [](double v) { return rec709(rollOff(std::pow(v, 2.6))); }},
        {"SLog1", [](double v) { return rec709(rollOff(sLog1(v))); }},
        {"SLog2", [](double v) { return rec709(rollOff(sLog2(v))); }},
        {"AlexaNeutral", [](double v) { return rec709(rollOff(logC(v))); }},
        {"AlexaLCC", [](double v) { return rec709(rollOff(0.85 * logC(v) + 0.01)); }},
        {"CanonCLog_1_1", [](double v) { return rec709(rollOff(cLog(v))); }},
        {"CineStyle", [](double v) { return rec709(rollOff(std::pow(v, 1.9))); }},
    };
    for (const Preset& preset : presets)
        if (!writeCube(folder + "/" + preset.name + ".cube", preset.name, preset.channel)) {
            std::fprintf(stderr, "KorvaneMakePresetLUTs: cannot write %s.cube\n", preset.name);
            return 1;
        }
    return 0;
}
