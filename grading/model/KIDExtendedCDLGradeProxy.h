#pragma once

#include "grading/model/KIDAbstractCDLGradeProxy.h"

// An ASC CDL grade with one optional 3D LUT before or after it; its filter is the factory's
// "KorvaneExtendedCDL". The LUT is the first KG3DLUT at position 10, else at -10.
class KIDExtendedCDLGradeProxy : public KIDAbstractCDLGradeProxy
{
    KP_OBJECT(KIDExtendedCDLGradeProxy)
public:
    KIDExtendedCDLGradeProxy();
    ~KIDExtendedCDLGradeProxy() override;

    // No unless the other is an extended CDL proxy too.
    bool isEqual(const KIDAbstractCDLGradeProxy* other) const override;
    // The CDL entries and, with a LUT, its 32-point cube ("inputCubeData", made once per LUT
    // and shared) and "inputCubeDimension" 32.
    QVariantMap filterParameters() const override;
    QString description() const override;
    static const XBClassValueTable& classValueTable();
};
