#pragma once

#include "app/shell/KXAbstractInstaller.h"

// The installer of the S-Log2 to video effect plug-in ("SLumbrelFxPlug"): versions as the effect plug-in
// bundle installer reads and compares them.
class KXSLumbrelFxPlugInstaller : public KXAbstractInstaller
{
    KP_OBJECT(KXSLumbrelFxPlugInstaller)
public:
    KXSLumbrelFxPlugInstaller();
    QString installConfigurationFileName() const override { return QStringLiteral("SLumbrelFxPlug"); }
    QVariant versionOfItemAtPath(const QString& path) const override;
    int compareVersions(const QVariant& available, const QVariant& installed) const override;
    // The restart notice when Final Cut Pro runs.
    void finishedInstallation() override;
};
