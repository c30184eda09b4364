/*
 * Supplies a report export with its file locations, display strings, image and icon files, sorted
 * statistics and XML attribute descriptions. The helpers hold no state themselves; directory,
 * title, report type and export type are read from the shared KXReportSession on each call, so
 * results follow the session as it stands at that moment. Pictures and folder icons are written to
 * an img folder inside the temporary report directory. The HTML page path lies directly in that
 * directory, which is why relative "img/..." references resolve from the page.
 */
#include "reports/session/KXReportHelper.h"

#include "extensions/files/KUApplicationExtensions.h"
#include "extensions/foundation/KUDateExtensions.h"
#include "logging/KULogger.h"
#include "model/KXClock.h"
#include "model/KXFolder.h"
#include "platform/core/KPFolders.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/session/KXReportSession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// The folder name must match the "img/" prefix in the relative URLs returned further down.
QString kxImageFolder()
{
    return KXReportHelper::temporaryReportDirectory() + QStringLiteral("/img");
}

// Fitted into the size with the aspect kept, centred on a transparent canvas of the size rounded
// to whole pixels.
QImage kxScaledProportionally(const QImage& image, const QSizeF& target)
{
    // Each side is at least one pixel, since a very long image can round to nothing: 4000x10
    // fitted to a width of 100 gives a height of 0.25, which rounds to 0 and is raised to 1.
    const QSize canvasSize(std::max(1, int(std::lround(target.width()))), std::max(1, int(std::lround(target.height()))));
    const QImage scaled = image.scaled(canvasSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage canvas(canvasSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so the margins around the centred picture would show
    // garbage without this fill.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.drawImage((canvasSize.width() - scaled.width()) / 2, (canvasSize.height() - scaled.height()) / 2, scaled);
    return canvas;
}
} // namespace

QString KXReportHelper::temporaryReportDirectory()
{
    const QString run = KXReportSession::sharedSession().temporaryDirectory();
    // The session's own directory wins; the shared fallback applies only while the session has
    // none. Paths taken before and after that changes point to different places.
    if (!run.isEmpty())
        return run;
    return KPFolders::temporaryDirectory() + QStringLiteral("/report");
}

QString KXReportHelper::temporaryHTMLReportPath()
{
    QString title = KXReportSession::sharedSession().exportTitle();
    // A slash would split the title into directories, and a colon is not allowed in file names on
    // some platforms. "Day 1/2: A" becomes "Day 1-2- A".
    title.replace(QLatin1Char('/'), QLatin1Char('-'));
    title.replace(QLatin1Char(':'), QLatin1Char('-'));
    return temporaryReportDirectory() + QLatin1Char('/') + title + QStringLiteral(".html");
}

QUrl KXReportHelper::tempPDFURL()
{
    return QUrl::fromLocalFile(temporaryReportDirectory() + QStringLiteral("/report.pdf"));
}

QString KXReportHelper::reportTypeName()
{
    switch (KXReportSession::sharedSession().reportType()) {
    case KXReportTypeShootingDay:
        return QStringLiteral("Shooting Day Report");
    case KXReportTypeVolume:
        return QStringLiteral("Volume Report");
    case KXReportTypeClip:
        return QStringLiteral("Clip Report");
    default:
        return QStringLiteral("Report");
    }
}

QVariantMap KXReportHelper::reportDate()
{
    // The clock is read once so that the date value and its string describe the same instant.
    const QDateTime now = KXClock::currentDateTimeUtc();
    return {{kReportDate, now}, {kReportDateString, KUDateExtensions::reportConformString(now)}};
}

QVariantMap KXReportHelper::productName()
{
    return {{kProductName, QStringLiteral("Korvane ") + KUApplicationExtensions::name()}};
}

// Returns HTML entities, so the text must reach the page unescaped. A rating of 3 gives three
// filled and two empty stars, -1 gives five empty ones, and 7 gives seven filled and no empty
// ones.
QString KXReportHelper::ratingIconStringForRating(qint64 rating)
{
    const qint64 filled = std::max<qint64>(0, rating);
    return QStringLiteral("&#9733;").repeated(filled) + QStringLiteral("&#9734;").repeated(std::max<qint64>(0, 5 - filled));
}

QString KXReportHelper::flagIconURLForFlag(bool flag)
{
    return flag ? QStringLiteral("img/flagon.png") : QStringLiteral("img/flagoff.png");
}

QString KXReportHelper::labelIconURLForLabelValue(qint64 label)
{
    return QStringLiteral("img/label%1.png").arg(label);
}

QString KXReportHelper::urlOfTemporaryImageCopyWithImage(const QImage& image, const QString& name, const QSizeF& size)
{
    if (image.isNull())
        return QStringLiteral("");
    QImage written = image;
    // A zero in either dimension means the image is written at its own size.
    if (size.width() != 0 && size.height() != 0) {
        const double ratio = double(image.width()) / double(image.height());
        // The longer side of the image takes the matching dimension of the size and the other side
        // follows from the aspect ratio: 1920x1080 with a size of 320x320 becomes 320x180.
        const QSizeF target =
            ratio > 1 ? QSizeF(size.width(), size.width() / ratio) : QSizeF(size.height() * ratio, size.height());
        written = kxScaledProportionally(image, target);
    }
    const QString path = kxImageFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    // QImageWriter does not create missing directories, so the folder has to exist before the
    // write.
    QDir().mkpath(kxImageFolder());
    QImageWriter writer(path, "png");
    if (!writer.write(written)) {
        KU_LOG_FUNCTION(0, "error", kKXReportsLogModule, QStringLiteral("Could not write image to path %1").arg(path));
        KU_LOG_FUNCTION(
            0, "error", kKXReportsLogModule,
            QStringLiteral("An error occured while writing bitmap %1, to file at path %2").arg(writer.errorString(), path));
    }
    // HTML refers to the image relative to the page, while other export types get the file path
    // itself.
    if (KXReportSession::sharedSession().reportExportType() == KXReportExportTypeHTML)
        return QStringLiteral("img/%1.png").arg(name);
    return path;
}

// An unknown type yields an empty string, which folderIconPathForFolderType takes as "no icon" and
// then creates nothing.
QString KXReportHelper::imageNameKeyForFolderType(qint64 folderType)
{
    switch (folderType) {
    case KXFolderTypeProject:
        return KXFolderImageTypeProject;
    case KXFolderTypeSimpleFolder:
        return KXFolderImageTypeFolder;
    case KXFolderTypeMediaBin:
        return KXFolderImageTypeBin;
    case KXFolderTypeCameraRoll:
        return KXFolderImageTypeCameraRoll;
    case KXFolderTypeCameraRollRoot:
        return KXFolderImageTypeCameraRollRoot;
    case KXFolderTypeSmartFolder:
        return KXFolderImageTypeSmartFolder;
    default:
        return {};
    }
}

QString KXReportHelper::folderIconPathForFolderType(qint64 folderType)
{
    const QString name = imageNameKeyForFolderType(folderType);
    if (name.isEmpty())
        return {};
    const QString fileName = name + QStringLiteral(".svg");
    QDir().mkpath(kxImageFolder());
    // An existing copy or a missing resource is passed over.
    const QString copy = kxImageFolder() + QLatin1Char('/') + fileName;
    // Files copied out of Qt resources are read-only, so the owner is given write access to let
    // the copy be changed later.
    if (QFile::copy(QStringLiteral(":/KorvaneReports/") + fileName, copy))
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return QStringLiteral("img/") + fileName;
}

// Sorts the "stat" rows by name inside the caller's map and returns that same map. A block without
// "stat" is left as it is.
QVariantMap& KXReportHelper::sortStatValuesDictionary(QVariantMap& block)
{
    const auto rows = block.find(QStringLiteral("stat"));
    if (rows == block.end())
        return block;
    // This is a copy of the rows; the sorted order reaches the block only when it is assigned back
    // through the iterator.
    QVariantList list = rows->toList();
    const QString blockName = block.value(QStringLiteral("name")).toString();
    const bool descending = blockName == QStringLiteral("Backups") || blockName == QStringLiteral("Ratings");
    const auto name = [](const QVariant& row) { return row.toMap().value(QStringLiteral("name")).toString(); };
    if (descending) {
        // Names compare as text, so "9" comes before "10" in this descending order. Rows with
        // equal names keep their relative order.
        std::stable_sort(list.begin(), list.end(), [&](const QVariant& a, const QVariant& b) { return name(a) > name(b); });
    } else {
        std::stable_sort(list.begin(), list.end(), [&](const QVariant& a, const QVariant& b) {
            const QString left = name(a);
            const QString right = name(b);
            const bool leftNA = left.contains(QStringLiteral("N/A"));
            const bool rightNA = right.contains(QStringLiteral("N/A"));
            // Rows containing "N/A" go last whatever their name: "Zoom" sorts before "N/A". Two
            // such rows fall through to the plain name comparison.
            if (leftNA != rightNA)
                return rightNA;
            return left < right;
        });
    }
    *rows = list;
    return block;
}

KDXMLAttributeDescription KXReportHelper::attributeDescriptionForKey(const QString& key, KPAttributeType type)
{
    return {key, type};
}

KPAttributeType KXReportHelper::attributeTypeForKey(const QString& key)
{
    const QString lower = key.toLower();
    // The test is on substrings, ignoring case: "reportDate" is a Date, "reportDateString" a
    // String, and "lastUpdate" also counts as a Date because it contains "date".
    return lower.contains(QStringLiteral("date")) && !lower.contains(QStringLiteral("datestring")) ? KPAttributeType::Date
                                                                                                   : KPAttributeType::String;
}

KDXMLAttributeDescriptions KXReportHelper::attributeDescriptionsForKeys(const QStringList& keys)
{
    KDXMLAttributeDescriptions descriptions;
    for (const QString& key : keys)
        descriptions.insert(key, attributeDescriptionForKey(key, attributeTypeForKey(key)));
    return descriptions;
}
