#pragma once

#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "utilities/colour/KUTriple.h"

#include <QByteArray>
#include <memory>
#include <random>

// The look of the grade benchmarks: each output a quadratic in the three inputs, inside 0 … 1,
// in the lattice's own order (blue fastest).
inline QByteArray kgBenchLookLattice(int n)
{
    QByteArray data(qsizetype(n) * n * n * 16, Qt::Uninitialized);
    auto* e = reinterpret_cast<float*>(data.data());
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                float* p = e + 4 * ((r * n + g) * n + b);
                const float fr = float(r) / float(n - 1), fg = float(g) / float(n - 1), fb = float(b) / float(n - 1);
                p[0] = 0.5f * fr * fr + 0.3f * fg + 0.2f * fb * fr;
                p[1] = 0.4f * fg * fg + 0.25f * fr + 0.3f * fb;
                p[2] = 0.5f * fb * fb + 0.2f * fg * fr + 0.2f * fr + 0.1f;
                p[3] = 1.0f;
            }
    return data;
}

// The benchmarks' source frame: float RGBA values a little beyond 0 … 1, the same in every run.
inline QByteArray kgBenchSourceFrame(int width, int height)
{
    const size_t floats = size_t(width) * size_t(height) * 4;
    QByteArray data(qsizetype(floats * sizeof(float)), Qt::Uninitialized);
    auto* source = reinterpret_cast<float*>(data.data());
    std::mt19937 random(7);
    std::uniform_real_distribution<float> values(-0.05f, 1.05f);
    for (size_t i = 0; i < floats; ++i)
        source[i] = values(random);
    return data;
}

// The benchmarks' grade: the CDL values on the proxy and the look at position 10; null when the
// look cannot be made.
inline std::shared_ptr<KGIridasCubeLUT> kgBenchSetGrade(KIDExtendedCDLGradeProxy& proxy, const float* slope,
                                                        const float* offset, const float* power, float saturation)
{
    auto lut = std::make_shared<KGIridasCubeLUT>();
    if (!lut->initWithLutData(kgBenchLookLattice(33), 33))
        return nullptr;
    proxy.setSlope(KURGBTriple::tripleWithRed(slope[0], slope[1], slope[2]));
    proxy.setOffset(KURGBTriple::tripleWithRed(offset[0], offset[1], offset[2]));
    proxy.setPower(KURGBTriple::tripleWithRed(power[0], power[1], power[2]));
    proxy.setSaturation(saturation);
    proxy.lookupTables()->setObservableObjectForKey(kpObjectValue(lut), QStringLiteral("10"));
    return lut;
}
