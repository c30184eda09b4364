#include "model/KXInputDeviceCopyOptionsBlob.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXInputDeviceCopyOptionsBlob, KPManagedObject);

QByteArray KXInputDeviceCopyOptionsBlob::data() const
{
    const QVariant v = valueForKey(QStringLiteral("data"));
    return v.toByteArray();
}

void KXInputDeviceCopyOptionsBlob::setData(const QByteArray& value)
{
    setValueForKey(value, QStringLiteral("data"));
}

QString KXInputDeviceCopyOptionsBlob::importPluginIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("importPluginIdentifier"));
    return v.toString();
}

void KXInputDeviceCopyOptionsBlob::setImportPluginIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("importPluginIdentifier"));
}
