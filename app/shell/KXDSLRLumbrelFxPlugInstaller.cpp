/*
 * Adapts the common installer to one effect plug-in, leaving version reading, version comparison
 * and the closing notice to KXFxPlugBundleInstaller.
 */
#include "app/shell/KXDSLRLumbrelFxPlugInstaller.h"

#include "app/shell/KXFxPlugBundleInstaller.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXDSLRLumbrelFxPlugInstaller, KXAbstractInstaller);

KXDSLRLumbrelFxPlugInstaller::KXDSLRLumbrelFxPlugInstaller()
{
    // Called here and not left to the base's constructor: virtual calls reach this class's
    // overrides, such as installConfigurationFileName(), only from this point on.
    loadInstallationConfiguration();
}

QVariant KXDSLRLumbrelFxPlugInstaller::versionOfItemAtPath(const QString& path) const
{
    return KXFxPlugBundleInstaller::bundleVersionAtPath(path);
}

int KXDSLRLumbrelFxPlugInstaller::compareVersions(const QVariant& available, const QVariant& installed) const
{
    return KXFxPlugBundleInstaller::compareBundleVersions(available, installed);
}

void KXDSLRLumbrelFxPlugInstaller::finishedInstallation()
{
    KXFxPlugBundleInstaller::showRestartNoticeIfFinalCutProRuns(
        QStringLiteral("In order to use the plugin you will need to restart Final Cut Pro"));
}
