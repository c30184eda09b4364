/*
 * Defines the codec choices as four shared elements and lists them in display order. Each accessor
 * builds its element on the first call and returns the same pointer afterwards, which selection by
 * identity depends on.
 */
#include "platform/rendering/KREnumCodec.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KREnumCodec, KREnum);

KREnumElementRef KREnumCodec::proRes4444()
{
    static const KREnumElementRef element =
        std::make_shared<KREnumElement>(QStringLiteral("proRes4444"), QStringLiteral("ProRes 4444"));
    return element;
}

KREnumElementRef KREnumCodec::proRes422()
{
    static const KREnumElementRef element =
        std::make_shared<KREnumElement>(QStringLiteral("proRes422"), QStringLiteral("ProRes 422"));
    return element;
}

KREnumElementRef KREnumCodec::proRes422Proxy()
{
    static const KREnumElementRef element =
        std::make_shared<KREnumElement>(QStringLiteral("proRes422Proxy"), QStringLiteral("ProRes 422 Proxy"));
    return element;
}

KREnumElementRef KREnumCodec::H264()
{
    static const KREnumElementRef element = std::make_shared<KREnumElement>(QStringLiteral("H264"), QStringLiteral("H.264"));
    return element;
}

QList<KREnumElementRef> KREnumCodec::elements() const
{
    // The first entry is also the default selection, so reordering this list changes which codec
    // applies until one is chosen.
    return {proRes4444(), proRes422(), proRes422Proxy(), H264()};
}
