/*
 * Formats clips, timecode ranges and media files as the short texts of ALE columns, and makes the
 * same texts reachable through the model's key mechanism. The plain functions do the formatting.
 * install() wraps them in lambdas that take a generic KPObject, cast it to the expected type and
 * answer an empty QVariant when the cast fails. Registration runs once, on whichever comes first:
 * the load-time constant at the end or an explicit call to install().
 */
#include "app/exchange/formats/KXALEExportExtensions.h"

#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPKeyExtensions.h"
#include "utilities/timecode/KUTimecode.h"

#include <QDateTime>

namespace KXALEExport {

namespace {

// Tests for null, not for empty: an absent scene with shot "3" gives "? - 3", while a scene set to
// "" gives " - 3".
QString kxPart(const QString& value)
{
    return value.isNull() ? QStringLiteral("?") : value;
}

} // namespace

QString aleExportRatingString(const KXVideoClip& clip)
{
    return clip.isFlag() ? QStringLiteral("circled") : QStringLiteral("-");
}

QString aleExportSceneShotString(const KXVideoClip& clip)
{
    return kxPart(clip.scene()) + QStringLiteral(" - ") + kxPart(clip.shot());
}

QString aleExportShotTakeString(const KXVideoClip& clip)
{
    return kxPart(clip.shot()) + QStringLiteral(" - ") + kxPart(clip.take());
}

QString aleExportSceneShotTakeString(const KXVideoClip& clip)
{
    return aleExportSceneShotString(clip) + QStringLiteral(" - ") + kxPart(clip.take());
}

std::optional<QString> aleExportShootingDateString(const KXVideoClip& clip)
{
    const QDateTime date = clip.shootingDate();
    if (!date.isValid())
        return std::nullopt;
    // The conversion can move the day: a clip shot at 23:30 UTC gets the next day's date on a
    // machine two hours ahead of UTC.
    return date.toLocalTime().toString(QStringLiteral("yyyyMMdd"));
}

QString aleExportDurationTCColons(const KXTimecodeRange& range)
{
    // An absent frame rate goes in as 0 and an absent drop flag as non-drop, so the range needs
    // neither to be set for this call.
    return KUTimecode(range.tcDuration(), float(range.fps().value_or(0)), range.dropFlag().value_or(false))
        .timecodeString()
        .replace(QLatin1Char('.'), QLatin1Char(':'));
}

QString aleExportFilename(const KXVideoResource& resource)
{
    QString path = resource.relativePath();
    // Trailing slashes go first, because the last section of "a/b/" would be empty; here it gives
    // "b". The size check stops the loop at a lone "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.section(QLatin1Char('/'), -1);
}

void install()
{
    // A function-local static is initialised once, even with several threads calling, and that is
    // what turns later calls into no-ops.
    static const bool installed = [] {
        // Takes a plain function pointer and copies it into the registered lambda, so nothing
        // there refers to this local scope after install() returns. The affecting list names the
        // attributes the text is made from; extend it when a function starts to read another one.
        const auto clipKey = [](const char* key, QString (*text)(const KXVideoClip&), QStringList affecting) {
            KPKeyExtensions::registerKey(
                QStringLiteral("KXVideoClip"), QString::fromLatin1(key),
                [text](const KPObject& object) {
                    const auto* clip = dynamic_cast<const KXVideoClip*>(&object);
                    return clip ? QVariant(text(*clip)) : QVariant();
                },
                affecting);
        };
        clipKey("aleExportRatingString", aleExportRatingString, {QStringLiteral("userInfo.flag")});
        clipKey("aleExportSceneShotString", aleExportSceneShotString, {QStringLiteral("scene"), QStringLiteral("shot")});
        clipKey("aleExportShotTakeString", aleExportShotTakeString, {QStringLiteral("shot"), QStringLiteral("take")});
        clipKey("aleExportSceneShotTakeString", aleExportSceneShotTakeString,
                {QStringLiteral("scene"), QStringLiteral("shot"), QStringLiteral("take")});
        // Registered without clipKey because its function returns an optional: a clip without a
        // valid date must give an empty QVariant, not an empty string.
        KPKeyExtensions::registerKey(QStringLiteral("KXVideoClip"), QStringLiteral("aleExportShootingDateString"),
                                     [](const KPObject& object) {
                                         const auto* clip = dynamic_cast<const KXVideoClip*>(&object);
                                         const std::optional<QString> text =
                                             clip ? aleExportShootingDateString(*clip) : std::nullopt;
                                         return text ? QVariant(*text) : QVariant();
                                     },
                                     {QStringLiteral("shootingDate")});
        KPKeyExtensions::registerKey(QStringLiteral("KXTimecodeRange"), QStringLiteral("aleExportDurationTCColons"),
                                     [](const KPObject& object) {
                                         const auto* range = dynamic_cast<const KXTimecodeRange*>(&object);
                                         return range ? QVariant(aleExportDurationTCColons(*range)) : QVariant();
                                     },
                                     {QStringLiteral("startFrame"), QStringLiteral("endFrameInclusive"),
                                      QStringLiteral("fps"), QStringLiteral("dropFlag")});
        KPKeyExtensions::registerKey(QStringLiteral("KXVideoResource"), QStringLiteral("aleExportFilename"),
                                     [](const KPObject& object) {
                                         const auto* resource = dynamic_cast<const KXVideoResource*>(&object);
                                         return resource ? QVariant(aleExportFilename(*resource)) : QVariant();
                                     },
                                     {QStringLiteral("relativePath")});
        return true;
    }();
    (void)installed;
}

// The keys are there as soon as the library is loaded.
const bool kxALEExportKeysInstalled = (install(), true);

} // namespace KXALEExport
