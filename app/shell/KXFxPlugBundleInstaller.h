#pragma once

#include "app/shell/KXAbstractInstaller.h"

// The installer of the effect plug-in bundle ("FxPlugsBundle"): an item's version is the
// "CFBundleVersion" of its "Contents/Info.plist", compared by numeric components.
class KXFxPlugBundleInstaller : public KXAbstractInstaller
{
    KP_OBJECT(KXFxPlugBundleInstaller)
public:
    KXFxPlugBundleInstaller();
    QString installConfigurationFileName() const override { return QStringLiteral("FxPlugsBundle"); }
    QVariant versionOfItemAtPath(const QString& path) const override;
    int compareVersions(const QVariant& available, const QVariant& installed) const override;
};
