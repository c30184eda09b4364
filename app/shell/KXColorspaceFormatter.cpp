/*
 * Maps a number to the name at that position in a list and a name back to its position. Both
 * directions read the same list, so replacing it changes what stored numbers mean.
 */
#include "app/shell/KXColorspaceFormatter.h"

#include "platform/core/KPValue.h"

KXColorspaceFormatter::KXColorspaceFormatter(const QStringList& enumStrings) : mColorSpaceStrings(enumStrings) {}

QString KXColorspaceFormatter::stringForObjectValue(const QVariant& value) const
{
    if (!kpIsNumber(value))
        return QString();
    // Taken as unsigned, so a negative value lies outside the list.
    const quint64 index = quint64(value.toLongLong());
    // One comparison covers both ends: -1 has become 18446744073709551615, far past any list size.
    if (index >= quint64(mColorSpaceStrings.size()))
        return QString();
    return mColorSpaceStrings.at(qsizetype(index));
}

bool KXColorspaceFormatter::getObjectValue(QVariant* value, const QString& text) const
{
    // Through the field formatter interface a refused text leaves the field's value alone.
    QVariant found;
    if (!getObjectValue(&found, text, nullptr))
        return false;
    if (value)
        *value = found;
    return true;
}

bool KXColorspaceFormatter::getObjectValue(QVariant* value, const QString& text, QString* errorDescription) const
{
    // The first equal name wins, so a name listed twice always reads back as its earlier position.
    const qsizetype index = mColorSpaceStrings.indexOf(text);
    if (index >= 0) {
        // The value pointer may be null when the caller only wants to know whether the text is
        // accepted.
        if (value)
            *value = QVariant(qlonglong(index));
        return true;
    }
    if (value)
        *value = QVariant();
    if (errorDescription)
        *errorDescription = QStringLiteral("Unknown Enum String %1.").arg(text);
    return false;
}
