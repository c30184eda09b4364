#pragma once

#include "app/exchange/formats/KXMotionXMLElements.h"

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// Fills the Motion project template ("motion_template.motn", a resource of this library) with a
// clip's values and its grade filters: one layer referencing the movie, the filters inside it.
// Values are XML-escaped and put in their places in one pass, so a value that reads like a
// placeholder is written as it stands.
class KXMotionExporter
{
public:
    KXMotionExporter(QList<KXMotionXMLFilterRef> filters, const QString& srcName, const QString& srcPath, double inTime,
                     double outTime, double width, double height, double duration, double fps);

    // The finished project text; nothing when the template cannot be read (logged).
    std::optional<QString> stringFromTemplate() const;
    QString stringByReplacingGlobalsInXMLTemplateString(const QString& text) const;
    QString stringByReplacingFiltersInXMLTemplateString(const QString& text) const;
    // Writes the project atomically, replacing an older one; false with the reason otherwise.
    bool writeStringToPath(const QString& path, QString* error = nullptr) const;

    // The project template's resource name and type.
    static QString templateName() { return QStringLiteral("motion_template"); }
    static QString templateType() { return QStringLiteral("motn"); }

private:
    QHash<QString, QString> globalValues() const;
    QString filtersText() const;

    QList<KXMotionXMLFilterRef> mFilters;
    QString mSrcFile;
    QString mSrcPath;
    double mInTime;
    double mOutTime;
    double mWidth;
    double mHeight;
    double mDuration;
    double mFps;
};

class KXVideoVersion;
class KUColor;

// The Motion project of one version for a Compressor job: its grade as "Color Controls" and
// "KorvaneLGG" filters, the project written beside the movie as "<movie>.motn".
namespace KXMotionSetup {

// The filter parameters of a version's timeline item; by default the shared filter factory's.
using ParameterSource = std::function<QVariantMap(const KXVideoVersion& version)>;
QVariantMap filterFactoryParameters(const KXVideoVersion& version);

// The filters made from grade parameters ("inputSaturation"; the nine lift, gamma and gain
// keys), with the in and out points.
QList<KXMotionXMLFilterRef> filtersForParameters(const QVariantMap& parameters, std::uint32_t inPoint, std::uint32_t outPoint);
// The project's path: the movie path with its extension replaced by "motn".
QString projectPathForMoviePath(const QString& moviePath);
// Writes the project and answers its path; null with the reason when it could not be written.
QString createMotionSetupForVersion(const KXVideoVersion& version, const QString& moviePath, QString* error = nullptr,
                                    const ParameterSource& parameters = filterFactoryParameters);
// "Red", "Green", "Blue", "Opacity" with "%f" and "Gamma" "2.2".
QVariantMap paramDictionaryForColor(const KUColor& color);

} // namespace KXMotionSetup
