#include "extensions/strings/KUStringBackup.h"

#include "platform/core/KPPathString.h"
#include "platform/core/KPScanner.h"

namespace KUStringBackup {

namespace {

const QString kTypeMarker = QStringLiteral("-type:");
const QString kVersionMarker = QStringLiteral("-mv:");
const QString kExtensionMarker = QStringLiteral(".kxdb");

// The text between the end of the first start marker and the first end marker.
std::optional<QString> between(const QString& name, const QString& startMarker, qsizetype end)
{
    const qsizetype start = name.indexOf(startMarker);
    if (start < 0 || end < 0)
        return std::nullopt;
    const qsizetype from = start + startMarker.size();
    if (end < from)
        return std::nullopt;
    return name.mid(from, end - from);
}

} // namespace

std::optional<QDateTime> backupDate(const QString& fileName)
{
    QString stem = kpStringByDeletingPathExtension(kpStringByDeletingPathExtension(fileName));
    const qsizetype type = stem.indexOf(kTypeMarker);
    if (type >= 0)
        stem.truncate(type);
    QDateTime date = QDateTime::fromString(stem, QStringLiteral("yyyy-MM-dd_HHmmss"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<qint64> backupVersion(const QString& fileName)
{
    const auto text = between(fileName, kVersionMarker, fileName.indexOf(kExtensionMarker));
    if (!text)
        return std::nullopt;
    return kpLongLongValue(*text);
}

std::optional<QString> backupType(const QString& fileName)
{
    qsizetype end = fileName.indexOf(kVersionMarker);
    if (end < 0)
        end = fileName.indexOf(kExtensionMarker);
    return between(fileName, kTypeMarker, end);
}

} // namespace KUStringBackup
