#pragma once

#include "utilities/colour/KUFilterFactory.h"

// "KorvaneExtendedCDL": CDL, colour controls and 3D LUT; with any options (the grade's
// "lut-cdl" order) the 3D LUT comes first.
class KGExtendedCDLFilterProvider : public KUAbstractCompoundFilterProvider
{
    KP_OBJECT(KGExtendedCDLFilterProvider)
public:
    QStringList filterNames() const override { return {QStringLiteral("KorvaneExtendedCDL")}; }
    std::shared_ptr<KPFilter> filterWithName(const QString& name, const QVariantMap* options) const override;
};
