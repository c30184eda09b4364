/*
 * Reads a plug-in bundle's version, orders two versions and asks for a restart of Final Cut Pro
 * after an installation. The work sits in static functions that need no instance, and the
 * overrides only forward to them. A version that cannot be read is an invalid variant, which the
 * comparison takes as an empty string.
 */
#include "app/shell/KXFxPlugBundleInstaller.h"

#include "extensions/files/KUApplicationExtensions.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPPropertyList.h"
#include "platform/ui/KPPresenter.h"

#include <QFile>
#include <QVersionNumber>

KP_REGISTER_CLASS(KXFxPlugBundleInstaller, KXAbstractInstaller);

KXFxPlugBundleInstaller::KXFxPlugBundleInstaller()
{
    // Virtual calls made from here already reach this class's installConfigurationFileName(); from
    // the base constructor they would not.
    loadInstallationConfiguration();
}

QVariant KXFxPlugBundleInstaller::versionOfItemAtPath(const QString& path) const
{
    return bundleVersionAtPath(path);
}

int KXFxPlugBundleInstaller::compareVersions(const QVariant& available, const QVariant& installed) const
{
    return compareBundleVersions(available, installed);
}

QVariant KXFxPlugBundleInstaller::bundleVersionAtPath(const QString& path)
{
    QFile file(path + QStringLiteral("/Contents/Info.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A result that is no map becomes an empty one, so it ends like a missing key. A version
    // stored as a number is refused too.
    const QVariant version = kpPropertyListFromData(file.readAll()).toMap().value(QStringLiteral("CFBundleVersion"));
    if (version.typeId() != QMetaType::QString || version.toString().isEmpty())
        return {};
    return version;
}

int KXFxPlugBundleInstaller::compareBundleVersions(const QVariant& available, const QVariant& installed)
{
    // By numeric components ("1.10" after "1.9"), then by what follows them.
    const QString a = available.toString();
    const QString b = installed.toString();
    qsizetype aSuffix = 0;
    qsizetype bSuffix = 0;
    // Parsing stops at the first character that fits no number and reports its index: "1.2b3"
    // gives 1.2 and the rest "b3". Normalizing drops trailing zeros, which makes "2.0" equal to
    // "2".
    const QVersionNumber aNumber = QVersionNumber::fromString(a, &aSuffix).normalized();
    const QVersionNumber bNumber = QVersionNumber::fromString(b, &bSuffix).normalized();
    const int numbers = QVersionNumber::compare(aNumber, bNumber);
    if (numbers != 0)
        return numbers < 0 ? -1 : 1;
    // Reached only with equal numbers. An empty rest sorts first, so "1.2" comes before "1.2b3".
    const int suffixes = QString::compare(a.mid(aSuffix), b.mid(bSuffix));
    return suffixes < 0 ? -1 : (suffixes > 0 ? 1 : 0);
}

void KXFxPlugBundleInstaller::finishedInstallation()
{
    showRestartNoticeIfFinalCutProRuns(QStringLiteral("In order to use the plugins you will need to restart Final Cut Pro"));
}

void KXFxPlugBundleInstaller::showRestartNoticeIfFinalCutProRuns(const QString& message)
{
    static const QStringList finalCutPro{QStringLiteral("com.apple.FinalCutPro"), QStringLiteral("com.apple.FinalCut"),
                                         QStringLiteral("com.apple.FinalCutTrial")};
    for (const QString& identifier : KUApplicationExtensions::runningApplicationBundleIdentifiers()) {
        if (!finalCutPro.contains(identifier))
            continue;
        KPAlert alert;
        alert.messageText = QStringLiteral("Restart Final Cut Pro");
        alert.informativeText = message;
        alert.buttons = {QStringLiteral("OK")};
        alert.style = KPAlertStyle::Informational;
        KPPresenter::shared().runModalAlert(alert);
        // Leaves after the first match, so two running editions still give one notice.
        return;
    }
}
