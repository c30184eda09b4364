/*
 * Judges a variant by its stored type: numbers are compared as doubles, so 0.5 is true, and a text
 * by its first character after trimming, where an empty one gives a null character and thus false.
 */
#include "utilities/values/KUBoolValue.h"

std::optional<bool> kuBoolValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble() != 0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        const QChar first = text.isEmpty() ? QChar() : text.at(0).toUpper();
        return first == u'Y' || first == u'T' || (first >= u'1' && first <= u'9');
    }
    default:
        return std::nullopt;
    }
}
