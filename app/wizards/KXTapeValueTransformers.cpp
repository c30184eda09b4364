/*
 * Turns tape types, tapes, tape sets and fill levels into the texts, images and tenths that the
 * tape views show. The transformers hold no state and are registered by name during static
 * initialisation, so that bindings can look them up afterwards. Plain values on their way to the
 * view pass one number test first, and what fails it comes out as an invalid QVariant. The image
 * transformers settle on a file name first and load the image in a separate step, so the choice of
 * name can be used alone.
 */
#include "app/wizards/KXTapeValueTransformers.h"

#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/ui/XMImageFactory.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QImage>
#include <cmath>
#include <optional>

namespace {

// Bounds the text conversion in both directions and the range of types that fall back to the
// unknown image, so raising it extends all three together.
constexpr qint64 kKXNewestTapeGeneration = 8;

// A number's integer value; none for anything else.
std::optional<qint64> kxTapeTypeNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

// An empty name, as for type 6 in the two number-based image transformers, becomes an invalid
// value here instead of an image lookup.
QVariant kxTapeImage(const QString& name)
{
    return name.isEmpty() ? QVariant() : QVariant(XMImageFactory::imageNamed(name));
}

template <typename T> bool kxRegisterTapeTransformer(const char* name)
{
    KPValueTransformer::setValueTransformerForName(std::make_shared<T>(), QString::fromLatin1(name));
    return true;
}

// Each registration returns true, so the && chain runs through to its end; a false would skip the
// ones after it. The constant is there for its initialiser, which does the work.
const bool kKXTapeTransformersRegistered =
    kxRegisterTapeTransformer<KXTapeSetTypeValueTransformer>("KXTapeSetTypeValueTransformer") &&
    kxRegisterTapeTransformer<KXTapeSetTypeImageValueTransformer>("KXTapeSetTypeImageValueTransformer") &&
    kxRegisterTapeTransformer<KXTapeTypeImageValueTransformer>("KXTapeTypeImageValueTransformer") &&
    kxRegisterTapeTransformer<KXTapeImageValueTransformer>("KXTapeImageValueTransformer") &&
    kxRegisterTapeTransformer<KXFillLevelValueTransformer>("KXFillLevelValueTransformer");

} // namespace

QVariant KXTapeSetTypeValueTransformer::transformedValue(const QVariant& value) const
{
    const std::optional<qint64> type = kxTapeTypeNumber(value);
    if (!type || *type < 0 || *type > kKXNewestTapeGeneration)
        return {};
    return *type == 0 ? QStringLiteral("Unknown") : QStringLiteral("LTO %1").arg(*type);
}

QVariant KXTapeSetTypeValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    if (value.typeId() != QMetaType::QString)
        return {};
    const QString text = value.toString();
    // Whole texts are compared: "LTO 6" gives 6, while "LTO 9", "LTO 06" and "lto 6" fall through
    // to 0.
    for (qint64 generation = 1; generation <= kKXNewestTapeGeneration; ++generation)
        if (text == QStringLiteral("LTO %1").arg(generation))
            return generation;
    return qint64(0);
}

QString KXTapeSetTypeImageValueTransformer::imageNameForValue(const QVariant& value)
{
    const std::optional<qint64> type = kxTapeTypeNumber(value);
    return type && *type >= 3 && *type <= 5 ? QStringLiteral("LTO%1set.png").arg(*type) : QString();
}

QVariant KXTapeSetTypeImageValueTransformer::transformedValue(const QVariant& value) const
{
    return kxTapeImage(imageNameForValue(value));
}

QString KXTapeTypeImageValueTransformer::imageNameForValue(const QVariant& value)
{
    const std::optional<qint64> type = kxTapeTypeNumber(value);
    return type && *type >= 3 && *type <= 5 ? QStringLiteral("LTO%1.png").arg(*type) : QString();
}

QVariant KXTapeTypeImageValueTransformer::transformedValue(const QVariant& value) const
{
    return kxTapeImage(imageNameForValue(value));
}

QString KXTapeImageValueTransformer::imageNameForValue(const QVariant& value)
{
    const KPObjectRef object = kpObjectFromValue(value);
    qint64 type = 0;
    bool set = false;
    if (const auto tapeSet = std::dynamic_pointer_cast<KXTapeSet>(object)) {
        // A set or tape without a type counts as 0 and so gets the unknown image rather than none.
        type = tapeSet->type().value_or(0);
        set = true;
    } else if (const auto tape = std::dynamic_pointer_cast<KXTape>(object)) {
        type = tape->type().value_or(0);
    } else {
        return {};
    }
    // Type 7 ends here and type 4 passes on to its own image; 2, 9 and negative numbers leave at
    // the next test.
    if (type == 0 || (type > 5 && type <= kKXNewestTapeGeneration))
        return QStringLiteral("LTOunknown.png");
    if (type < 3 || type > 5)
        return {};
    return set ? QStringLiteral("LTO%1set.png").arg(type) : QStringLiteral("LTO%1.png").arg(type);
}

QVariant KXTapeImageValueTransformer::transformedValue(const QVariant& value) const
{
    return kxTapeImage(imageNameForValue(value));
}

QVariant KXFillLevelValueTransformer::transformedValue(const QVariant& value) const
{
    if (!kxTapeTypeNumber(value))
        return {};
    // 0.57 becomes 5.7 and then 5; 0.04 becomes 0.4 and is lifted to 1. There is no upper limit:
    // 1.25 gives 12.
    float tenths = value.toFloat() * 10.0f;
    if (tenths > 0.0f && tenths < 1.0f)
        tenths = 1.0f;
    // The lower bound precedes the conversion because a negative float has no defined unsigned
    // value. With 0 as its first argument, std::max also turns a NaN into 0.
    return quint64(std::max(0.0f, std::trunc(tenths)));
}
