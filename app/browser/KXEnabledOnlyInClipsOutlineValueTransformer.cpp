#include "app/browser/KXEnabledOnlyInClipsOutlineValueTransformer.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXEnabledOnlyInClipsOutlineValueTransformer, KUValueTransformer);

QVariant KXEnabledOnlyInClipsOutlineValueTransformer::transformedValue(const QVariant& value) const
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toLongLong() == 1;
    case QMetaType::Double:
    case QMetaType::Float:
        // The integer value of a number: its fraction dropped.
        return qint64(value.toDouble()) == 1;
    default:
        return false;
    }
}
