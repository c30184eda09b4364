#pragma once

#include "datastore/KDXMLGenerateProviders.h"

#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QImage;

// Report codes: kinds of reports and kinds of exports.
enum KXReportType : int { KXReportTypeShootingDay = 14, KXReportTypeVolume = 15, KXReportTypeClip = 16 };
enum KXReportExportType : int {
    KXReportExportTypePrint = 14,
    KXReportExportTypePDF = 15,
    KXReportExportTypeXML = 16,
    KXReportExportTypeHTML = 17,
};

// The folder image names of the folder types, also the names of the library's icon files.
inline const QString KXFolderImageTypeProject = QStringLiteral("ProjectsIcon");
inline const QString KXFolderImageTypeFolder = QStringLiteral("FolderIcon");
inline const QString KXFolderImageTypeBin = QStringLiteral("Bin");
inline const QString KXFolderImageTypeCameraRoll = QStringLiteral("CameraRoll");
inline const QString KXFolderImageTypeCameraRollRoot = QStringLiteral("CameraRolls");
inline const QString KXFolderImageTypeSmartFolder = QStringLiteral("SmartFolder");

// The temporary report folder, its files and images, and the small values of the report XML.
// Reads the shared report session; any thread.
namespace KXReportHelper {
// The running session's private folder; without one the user's private temporary folder +
// "/report".
QString temporaryReportDirectory();
// The export title with every "/" and ":" as "-", extension "html", in the temporary report
// folder.
QString temporaryHTMLReportPath();
QUrl tempPDFURL();
// "Shooting Day Report", "Volume Report", "Clip Report" or "Report" by the session's kind.
QString reportTypeName();
// kReportDate: now (KXClock); kReportDateString: its report text.
QVariantMap reportDate();
// kProductName: "Korvane " and the application's name.
QVariantMap productName();
// Filled stars up to the rating, then empty ones up to five, as character references.
QString ratingIconStringForRating(qint64 rating);
QString flagIconURLForFlag(bool flag);
QString labelIconURLForLabelValue(qint64 label);
// Writes the image, scaled to fit the size with its aspect kept when both sides are set, as
// "img/<name>.png" of the temporary report folder; the relative path for an HTML export, else the
// absolute one, written or not (a failure is logged). A null image gives an empty text.
QString urlOfTemporaryImageCopyWithImage(const QImage& image, const QString& name, const QSizeF& size);
// Copies the folder type's icon into "img" once and gives "img/<name>.svg"; empty without icon.
QString folderIconPathForFolderType(qint64 folderType);
QString imageNameKeyForFolderType(qint64 folderType);
// Sorts the rows under "stat" by "name": descending for the blocks "Backups" and "Ratings", else
// ascending with names holding "N/A" last. A block without rows is left as it is.
QVariantMap& sortStatValuesDictionary(QVariantMap& block);
KDXMLAttributeDescription attributeDescriptionForKey(const QString& key, KPAttributeType type);
// Date for keys holding "date" (not "datestring"), in any case; else string.
KPAttributeType attributeTypeForKey(const QString& key);
// An attribute description per key, typed by attributeTypeForKey.
KDXMLAttributeDescriptions attributeDescriptionsForKeys(const QStringList& keys);
} // namespace KXReportHelper

// One column of a clip report: the key path it shows and its title.
struct KXReportHeader
{
    QString keyPath;
    QString title;
};
