#pragma once

#include "grading/model/KGCurve.h"

// A tone curve read from a CineAlta 1D curve text file: seven header lines, then 4,096 lines
// whose leading number over 4096 is a float sample.
class KGCineAlta1DCurve : public KGCurve
{
    KP_OBJECT(KGCineAlta1DCurve)
public:
    using KGCurve::KGCurve;
    // Null (the path logged) for a file that cannot be read, is not UTF-8, is larger than 64 MiB
    // or has fewer than 4,103 lines.
    static std::shared_ptr<KGCineAlta1DCurve> curveWithContentsOfFile(const QString& path);
};
