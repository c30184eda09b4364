/*
 * Supplies the two drawing-mode elements, each built on first use and shared by later calls, so
 * they can be compared as pointers, as KRFrameRenderer does with fitNoBars().
 */
#include "platform/rendering/KREnumOutputDrawingMode.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KREnumOutputDrawingMode, KREnum);

KREnumElementRef KREnumOutputDrawingMode::fitWithBars()
{
    static const KREnumElementRef element =
        std::make_shared<KREnumElement>(QStringLiteral("fitWithBars"), QStringLiteral("Fit with bars"));
    return element;
}

KREnumElementRef KREnumOutputDrawingMode::fitNoBars()
{
    static const KREnumElementRef element =
        std::make_shared<KREnumElement>(QStringLiteral("fitNoBars"), QStringLiteral("Fit without bars"));
    return element;
}

QList<KREnumElementRef> KREnumOutputDrawingMode::elements() const
{
    return {fitWithBars(), fitNoBars()};
}
