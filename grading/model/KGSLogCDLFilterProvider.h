#pragma once

#include "utilities/colour/KUFilterFactory.h"

// "KorvaneSLogCDL": CDL, colour controls and the S-Log conversion "KorvaneSLumbrel" in its 1D
// LUT mode; with any options (the grade's "lut-cdl" order) the conversion comes first. Without
// the conversion's plug-in there is no chain.
class KGSLogCDLFilterProvider : public KUAbstractCompoundFilterProvider
{
    KP_OBJECT(KGSLogCDLFilterProvider)
public:
    QStringList filterNames() const override { return {QStringLiteral("KorvaneSLogCDL")}; }
    std::shared_ptr<KPFilter> filterWithName(const QString& name, const QVariantMap* options) const override;
};
