#pragma once

#include "platform/core/KPError.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>

class KPFilter;
class KRExportSettings;
class KRTimeline;

// A self-contained description of what to render, written by the application and read by the
// render tool. Layout of "<name>.kvnRenderJob/":
// - "RenderJob.plist" (XML): "version" 1; "items" (each: "playable", "importSettingsClassName"
//   and "importSettings", "exportSettings"), "playMode", "loopMode", "selection", the bundle's
//   "exportSettings", "filterCount" and "filterParameters" (one dictionary per filter index);
// - "filter-<i>.archive": filter i as a keyed archive (chains by the filters' own coding);
// - "data-<n>.bin": parameter data above 64 KiB and images, rendered once as float RGBA.
// Parameter values are numbers, strings, data, vectors and affine transforms (tagged
// dictionaries {"KRValueType": "vector" or "transform", "values": […]}) and images; any
// other value fails the write, naming its key.
//
// The write is atomic: the files go into a hidden sibling folder, each synced, which is then
// renamed to the path (never over an existing file or folder) and the parent synced. Reading
// takes the bundle as outside input: every count and size is checked before memory is
// reserved, and the unarchiver makes only registered classes.
class KRRenderJobBundle
{
public:
    KRRenderJobBundle(std::shared_ptr<KRTimeline> timeline, QList<std::shared_ptr<KPFilter>> filters,
                      QList<QVariantMap> filterParameters, std::shared_ptr<KRExportSettings> exportSettings);
    // The bundle at the path; null with an error for a missing folder, a damaged or unknown
    // property list, a missing or wrong-sized side file, or a class the registry cannot make.
    static std::shared_ptr<KRRenderJobBundle> initWithBundlePath(const QString& path, KPError* error = nullptr);

    // Null on success.
    KPError writeToBundleAtPath(const QString& path) const;

    std::shared_ptr<KRTimeline> timeline() const { return mTimeline; }
    std::shared_ptr<KRExportSettings> exportSettings() const { return mExportSettings; }
    qsizetype numberOfFilters() const { return mFilters.size(); }
    // Null beyond the filters.
    std::shared_ptr<KPFilter> filterWithIndex(qsizetype index) const { return mFilters.value(index); }
    QVariantMap filterParametersWithIndex(qsizetype index) const { return mFilterParameters.value(index); }

    static constexpr int kVersion = 1;
    // Data values up to this size stay in the property list.
    static constexpr qsizetype kInlineDataLimit = 64 * 1024;

private:
    std::shared_ptr<KRTimeline> mTimeline;
    QList<std::shared_ptr<KPFilter>> mFilters;
    QList<QVariantMap> mFilterParameters;
    std::shared_ptr<KRExportSettings> mExportSettings;
};
