#pragma once

#include "jobs/engine/tests/KXJobEngineTestSupport.h"
#include "model/KXModelForward.h"

#include <QString>
#include <QStringList>

// A render library: a volume mounted in the library's folder, a source folder, presets and
// configurations whose destination is a folder of that volume, clips with versions, render jobs
// and their tasks (as the registration writes them).
struct KXRenderLibrary : KXEngineLibrary
{
    KXRenderLibrary();
    KXRenderConfigurationRef makeConfiguration(const QString& presetName, const QString& destinationFolder);
    KXVideoClipRef makeClip(const QString& name, const QString& importPlugin = QString(), double fps = 25.0);
    KXVideoVersionRef makeVersion(const KXVideoClipRef& clip);
    KXRenderTaskRef makeTask(const QList<KXVideoVersionRef>& versions, const QList<KXRenderConfigurationRef>& configurations,
                             const QDateTime& created);
    KXRenderJobRef makeJob(const QList<KXRenderTaskRef>& tasks, const QList<KXRenderConfigurationRef>& configurations);
    // The absolute folder of a destination folder of the volume.
    QString destination(const QString& folder) const;

    QString mount;
    KXVolumeRef volume;
    KXFolderRef sourceFolder;
};

// The render-bundle provider the test program declares: one empty bundle folder per task and
// configuration under bundleRoot(), or nothing at all when told so; given a source movie, real
// render job bundles of all its frames (ProRes 422 at its size and 24 fps, through the render flip
// and the crop) to each configuration's destination path.
void kxRenderTestSetProviderAnswersNothing(bool nothing);
struct KXRenderTestSource
{
    QString moviePath;
    int width = 0;
    int height = 0;
    int frames = 0;
    // A file is put at each export path once its bundle is written (a file that appeared after
    // the job named its outputs).
    bool occupyExportPaths = false;
};
void kxRenderTestSetRealBundleSource(const KXRenderTestSource& source);
QString kxRenderTestBundleRoot();
void kxRenderTestSetBundleRoot(const QString& root);
