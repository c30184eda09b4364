#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// What the renderer asks of a clip's header values; the player shows them, the dynamic keys
// per frame.
class KRHeaderInformation
{
public:
    virtual ~KRHeaderInformation() = default;
    virtual qint32 headerType() const = 0;
    virtual QVariant headerValueForKey(const QString& key) const = 0;
    virtual QVariant headerValueForKey(const QString& key, qint32 index) const = 0;
    virtual QStringList headerKeys() const = 0;
    virtual QVariantMap headerNiceKeys() const = 0;
    virtual QStringList headerDynamicKeys() const = 0;
};
