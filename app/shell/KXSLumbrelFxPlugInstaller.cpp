/*
 * Adapts the general installer to an FxPlug bundle by leaving version reading, comparison and the
 * restart notice to KXFxPlugBundleInstaller.
 */
#include "app/shell/KXSLumbrelFxPlugInstaller.h"

#include "app/shell/KXFxPlugBundleInstaller.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXSLumbrelFxPlugInstaller, KXAbstractInstaller);

KXSLumbrelFxPlugInstaller::KXSLumbrelFxPlugInstaller()
{
    // Called here and not in the base constructor, so that virtual calls made while loading reach
    // this class's overrides.
    loadInstallationConfiguration();
}

QVariant KXSLumbrelFxPlugInstaller::versionOfItemAtPath(const QString& path) const
{
    return KXFxPlugBundleInstaller::bundleVersionAtPath(path);
}

int KXSLumbrelFxPlugInstaller::compareVersions(const QVariant& available, const QVariant& installed) const
{
    return KXFxPlugBundleInstaller::compareBundleVersions(available, installed);
}

void KXSLumbrelFxPlugInstaller::finishedInstallation()
{
    KXFxPlugBundleInstaller::showRestartNoticeIfFinalCutProRuns(
        QStringLiteral("In order to use the plugin you will need to restart Final Cut Pro"));
}
