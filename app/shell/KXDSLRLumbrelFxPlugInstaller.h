#pragma once

#include "app/shell/KXAbstractInstaller.h"

// The installer of the Cinestyle to video effect plug-in ("DSLRLumbrelFxPlug"): versions as the effect plug-in
// bundle installer reads and compares them.
class KXDSLRLumbrelFxPlugInstaller : public KXAbstractInstaller
{
    KP_OBJECT(KXDSLRLumbrelFxPlugInstaller)
public:
    KXDSLRLumbrelFxPlugInstaller();
    QString installConfigurationFileName() const override { return QStringLiteral("DSLRLumbrelFxPlug"); }
    QVariant versionOfItemAtPath(const QString& path) const override;
    int compareVersions(const QVariant& available, const QVariant& installed) const override;
    // The restart notice when Final Cut Pro runs.
    void finishedInstallation() override;
};
