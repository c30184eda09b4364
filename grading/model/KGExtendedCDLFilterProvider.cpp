/*
 * Builds a compound filter from three factory filters, whose order depends on whether options are
 * given. The requested name is ignored, and kgCompoundFilterChain returns null if one of the three
 * is missing.
 */
#include "grading/model/KGExtendedCDLFilterProvider.h"

#include "grading/model/KGCompoundFilterChain.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/image/KPFilter.h"

KP_REGISTER_CLASS(KGExtendedCDLFilterProvider, KUAbstractCompoundFilterProvider);

std::shared_ptr<KPFilter> KGExtendedCDLFilterProvider::filterWithName(const QString&, const QVariantMap* options) const
{
    const auto cdl = KUFilterFactory::filterWithName(QStringLiteral("KorvaneCDL"));
    const auto controls = KUFilterFactory::filterWithName(QStringLiteral("CIColorControls"));
    const auto lut = KUFilterFactory::filterWithName(QStringLiteral("Korvane3DLUT"));
    // Only the pointer is tested, so an empty options map also puts the LUT first.
    return options ? kgCompoundFilterChain({lut, cdl, controls}) : kgCompoundFilterChain({cdl, controls, lut});
}
