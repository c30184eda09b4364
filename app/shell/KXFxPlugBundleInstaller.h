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
    void finishedInstallation() override;

    // What every effect plug-in installer uses: the "CFBundleVersion" of the bundle's
    // "Contents/Info.plist" (none when missing or empty), and the comparison by numeric
    // components, then by what follows them ("1.10" after "1.9", "10" after "9", "2" as "2.0").
    static QVariant bundleVersionAtPath(const QString& path);
    // "Restart Final Cut Pro" with the message, once, when Final Cut Pro runs.
    static void showRestartNoticeIfFinalCutProRuns(const QString& message);
    static int compareBundleVersions(const QVariant& available, const QVariant& installed);
};
