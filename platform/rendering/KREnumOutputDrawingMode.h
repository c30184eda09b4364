#pragma once

#include "platform/rendering/KREnum.h"

// How the picture fills the output frame: whole with bars, or a frame fitted to the picture.
class KREnumOutputDrawingMode : public KREnum
{
    KP_OBJECT(KREnumOutputDrawingMode)
public:
    static KREnumElementRef fitWithBars();
    static KREnumElementRef fitNoBars();
    QList<KREnumElementRef> elements() const override;
};
