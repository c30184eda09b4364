// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXInputDeviceCopyOptionsBlobProperties.h"

// Goes through a QVariant, and toByteArray() turns an invalid or unconvertible one into an empty
// array, so an empty result does not prove that a blob of zero bytes was stored.
QByteArray KXInputDeviceCopyOptionsBlobProperties::data() const
{
    const QVariant v = valueForKey(QStringLiteral("data"));
    return v.toByteArray();
}

void KXInputDeviceCopyOptionsBlobProperties::setData(const QByteArray& value)
{
    setValueForKey(value, QStringLiteral("data"));
}

QString KXInputDeviceCopyOptionsBlobProperties::importPluginIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("importPluginIdentifier"));
    return v.toString();
}

// The key literal must stay identical to the getter's, or a written identifier is never read back.
void KXInputDeviceCopyOptionsBlobProperties::setImportPluginIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("importPluginIdentifier"));
}
