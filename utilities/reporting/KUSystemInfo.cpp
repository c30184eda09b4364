/*
 * Turns the operating system's release text into a small numeric code. osVersion() keeps the code
 * in the shared instance, taking the text from productVersion() and its code from
 * versionCodeForProductVersion(). Those two helpers are static and keep no state, so they work
 * without the instance.
 */
#include "utilities/reporting/KUSystemInfo.h"

#include <QFile>
#include <QMap>

KUSystemInfo& KUSystemInfo::sharedInfo()
{
    static KUSystemInfo* info = new KUSystemInfo;
    return *info;
}

qint32 KUSystemInfo::osVersion()
{
    // Zero marks a code not yet read. The table and both fallbacks give nonzero codes, so zero is
    // never a result.
    if (mOsVersion == 0)
        mOsVersion = versionCodeForProductVersion(productVersion());
    return mOsVersion;
}

qint32 KUSystemInfo::versionCodeForProductVersion(const std::optional<QString>& productVersion)
{
    if (!productVersion)
        return 3000;
    // Longer prefixes first where one is the start of another ("10.1" would take "10.10").
    static const struct
    {
        const char* prefix;
        qint32 code;
    } table[] = {{"10.10", 1010}, {"10.11", 1011}, {"10.2", 102}, {"10.3", 103}, {"10.4", 104},
                 {"10.5", 105},   {"10.6", 106},   {"10.7", 107}, {"10.8", 108}, {"10.9", 109}};
    for (const auto& row : table)
        if (productVersion->startsWith(QLatin1String(row.prefix)))
            return row.code;
    return 3000;
}

std::optional<QString> KUSystemInfo::productVersion()
{
    const QByteArray override = qgetenv("KORVANE_OS_RELEASE");
    QFile file(override.isEmpty() ? QStringLiteral("/etc/os-release") : QString::fromLocal8Bit(override));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QMap<QString, QString> values;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without '=' or with nothing before it is skipped, as are '#' comments.
        if (eq <= 0 || line.startsWith(QLatin1Char('#')))
            continue;
        QString value = line.mid(eq + 1);
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))))
            value = value.mid(1, value.size() - 2);
        values.insert(line.left(eq), value);
    }
    const QString name = values.value(QStringLiteral("NAME"));
    const QString version = values.value(QStringLiteral("VERSION_ID"));
    if (name.isEmpty() && version.isEmpty())
        return std::nullopt;
    // Trimming drops the joining space when one part is missing: NAME=Debian alone gives "Debian".
    return (name + QLatin1Char(' ') + version).trimmed();
}
