#include "platform/desktop/KPLauncherBadge.h"

#include "platform/desktop/KPDesktopSignals.h"

#include <QCoreApplication>

namespace {
QString& kpDesktopFileName()
{
    static QString name;
    return name;
}
} // namespace

void KPLauncherBadge::setDesktopFileName(const QString& name)
{
    kpDesktopFileName() = name;
}

QString KPLauncherBadge::applicationURI()
{
    QString file = kpDesktopFileName();
    if (file.isEmpty())
        file = QCoreApplication::applicationName();
    if (!file.endsWith(QLatin1String(".desktop")))
        file += QStringLiteral(".desktop");
    return QStringLiteral("application://") + file;
}

bool KPLauncherBadge::setBadgeLabel(const QString& label)
{
    bool isNumber = false;
    const qint64 count = label.toLongLong(&isNumber);
    const bool visible = isNumber && !label.isEmpty();
    const QVariantMap properties{{QStringLiteral("count"), QVariant::fromValue<qint64>(visible ? count : 0)},
                                 {QStringLiteral("count-visible"), visible}};
    return KPDesktopSignals::emitSessionSignal(QStringLiteral("/com/korvane/LauncherEntry"),
                                               QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"),
                                               {applicationURI()}, properties);
}
