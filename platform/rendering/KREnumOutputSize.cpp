/*
 * Supplies the selectable output sizes, each element built once on first use and then shared. A
 * named element carries its size as a QSizeF value, which sizeOfElement() reads back;
 * KRExportSettings uses that to turn a selection into an output size.
 */
#include "platform/rendering/KREnumOutputSize.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KREnumOutputSize, KREnum);

namespace {

KREnumElementRef krNamedSize(const char* identifier, const char* name, double width, double height)
{
    return std::make_shared<KREnumElement>(QString::fromLatin1(identifier), QString::fromUtf8(name),
                                           QVariant(QSizeF(width, height)));
}

} // namespace

KREnumElementRef KREnumOutputSize::res2k_16_9()
{
    static const KREnumElementRef element = krNamedSize("res2k_16_9", "2K 16:9", 2048, 1152);
    return element;
}

KREnumElementRef KREnumOutputSize::fullHD()
{
    static const KREnumElementRef element = krNamedSize("fullHD", "Full HD", 1920, 1080);
    return element;
}

KREnumElementRef KREnumOutputSize::HD()
{
    static const KREnumElementRef element = krNamedSize("HD", "HD (720p)", 1280, 720);
    return element;
}

KREnumElementRef KREnumOutputSize::iPhone()
{
    static const KREnumElementRef element = krNamedSize("iPhone", "iPhone", 960, 540);
    return element;
}

KREnumElementRef KREnumOutputSize::custom()
{
    // Built without a value, unlike the named sizes, so that choosing it imposes no size.
    static const KREnumElementRef element =
        std::make_shared<KREnumElement>(QStringLiteral("custom"), QStringLiteral("Custom"));
    return element;
}

QList<KREnumElementRef> KREnumOutputSize::elements() const
{
    return {res2k_16_9(), fullHD(), HD(), iPhone(), custom()};
}

QSizeF KREnumOutputSize::sizeOfElement(const KREnumElementRef& element)
{
    // An empty QVariant converts to a default QSizeF, which is invalid (-1 by -1), so callers can
    // test isValid() instead of comparing with custom().
    return element ? element->value().toSizeF() : QSizeF();
}
