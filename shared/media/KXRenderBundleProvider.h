#pragma once

#include "jobs/engine/KXRenderBundleProviding.h"

#include <functional>

class KPError;
class KRQuicktimeExportSettings;
class KRRenderJobBundle;

// Writes one render job bundle per task and render configuration into the folder "RenderJobs"
// (mode 0700) of the private temporary folder, named by a new UUID with ".kvnRenderJob". Each
// holds the render timeline of the task's versions with the preset's movie settings (export
// path, the clip's timecode, frame rate and, for Digital Bolex clips, the sound file), the filter
// factory's chain for the first item and its parameters. A bundle that cannot be written is
// logged, the task's other bundles are removed and the task gets no entry (the job fails it).
// A task without versions makes the whole call answer none, and removes what it wrote.
class KXRenderBundleProvider : public KXRenderBundleProviding
{
    KP_OBJECT(KXRenderBundleProvider)
public:
    std::optional<QHash<QString, QStringList>> renderBundlePathsForRenderTasks(const QList<KXRenderTaskRef>& tasks) override;
    // Called with each bundle's movie settings once timecode and sound are set, before the
    // timeline is made; does nothing here.
    virtual void adjustExportSettings(const std::shared_ptr<KRQuicktimeExportSettings>& settings);

    // The folder the bundles go to, made on first use.
    static QString bundleFolder();
    // Timecode track and frame rate from the clip's range: 24 fps when missing or not positive;
    // with the in/out limit the start moves by the in-point (none or −1 counts as 0); a start
    // that is missing or negative counts as 0.
    static void applyTimecode(KRQuicktimeExportSettings& settings, std::optional<double> fps, bool dropFlag,
                              std::optional<qint64> startFrame, const QString& reelName, std::optional<qint64> inPoint);
    // The first "aif" file (any case) by name in the folder that holds the frame; empty for none.
    static QString soundFilePathBesideFrame(const QString& framePath);

    // Test seam: writes the bundles in place of KRRenderJobBundle::writeToBundleAtPath; null
    // restores it.
    using BundleWriter = std::function<KPError(const KRRenderJobBundle& bundle, const QString& path)>;
    static void setBundleWriter(BundleWriter writer);
};
