/*
 * Turns an ASA value into display text and parses such text back; both directions share one marker
 * constant, so an unset value survives the round trip.
 */
#include "app/info/KXAsaToStringTransformer.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPValue.h"

KP_REGISTER_CLASS(KXAsaToStringTransformer, KUValueTransformer);

namespace {
const QString kNoValue = QStringLiteral("No Value");
}

QVariant KXAsaToStringTransformer::transformedValue(const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return kNoValue;
    return kpIsNumber(value) ? kpNumberText(value) : value.toString();
}

QVariant KXAsaToStringTransformer::reverseTransformedValue(const QVariant& value) const
{
    if (value.metaType() != QMetaType::fromType<QString>())
        return qlonglong(0);
    const QString text = value.toString();
    if (text == kNoValue)
        return QVariant();
    // The integer value of the text's leading number, as "400 ISO" or "400.5" read.
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed.at(end) == u'-' || trimmed.at(end) == u'+'))
        ++end;
    while (end < trimmed.size() && trimmed.at(end).isDigit())
        ++end;
    // Without digits after the optional sign, as in "ISO" or "-", toLongLong() fails and gives 0,
    // as it does beyond 64 bits; "-5x" gives -5.
    return trimmed.left(end).toLongLong();
}
