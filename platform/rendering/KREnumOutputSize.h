#pragma once

#include "platform/rendering/KREnum.h"

#include <QSizeF>

// The output sizes of exports: named sizes carry their pixel size as value; `custom` carries
// none and keeps whatever size the settings hold.
class KREnumOutputSize : public KREnum
{
    KP_OBJECT(KREnumOutputSize)
public:
    static KREnumElementRef res2k_16_9();
    static KREnumElementRef fullHD();
    static KREnumElementRef HD();
    static KREnumElementRef iPhone();
    static KREnumElementRef custom();
    QList<KREnumElementRef> elements() const override;

    // The pixel size of a named element; an invalid size for `custom` or null.
    static QSizeF sizeOfElement(const KREnumElementRef& element);
};
