/*
 * Declares four codec choices as static accessors that return elements, with elements() overriding
 * the base class's list of choices.
 */
#pragma once

#include "platform/rendering/KREnum.h"

// The codecs of movie exports.
class KREnumCodec : public KREnum
{
    KP_OBJECT(KREnumCodec)
public:
    static KREnumElementRef proRes4444();
    static KREnumElementRef proRes422();
    static KREnumElementRef proRes422Proxy();
    static KREnumElementRef H264();
    QList<KREnumElementRef> elements() const override;
};
