#pragma once

#include "jobs/engine/KXJobOperation.h"
#include "model/KXModelForward.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class KDManagedObjectContext;
class KXGeneralCopyOptions;

// The library side of a copy-job test, on any library: a card's volumes and clips, an offload job
// of them made through the copy task factory, and its submission to the job engine. Shared by the
// job engine's tests and the application's.

// A volume of the label mounted at the folder (made when missing), with a new disk identifier.
KXVolumeRef kxCopyJobInsertVolume(KDManagedObjectContext* context, const QString& label, const QString& mountPath);
// A clip of one video version and one resource on the card: a movie file or (sequence) a frame
// sequence at the card-relative path, scanned below "/Card".
KXVideoClipRef kxCopyJobInsertClip(KDManagedObjectContext* context, const KXVolumeRef& card, const QString& name,
                                   const QString& relativePath, bool sequence, qint64 size);

// Where an offload job copies to: a volume and the path below its mount point ("/" and a
// naming template).
using KXCopyJobDestination = std::pair<KXVolumeRef, QString>;
// A saved, scheduled offload job of the clips from the card's folder "/<sourceFolder>" to the
// destinations, in SHA-1 hash mode unless configure changes the options, with the tasks of the
// copy task factory (each scheduled, with an identifier); the jobs' ignore predicate matches
// "IGNORED/". Null when the factory made no tasks.
KXOffloadJobRef kxCopyJobMakeOffloadJob(KDManagedObjectContext* context, const KXVolumeRef& card, const QString& sourceFolder,
                                        const QList<KXCopyJobDestination>& destinations, const QList<KXVideoClipRef>& clips,
                                        const std::function<void(KXGeneralCopyOptions&)>& configure = {});
// Submits the job through the submit operation and answers its operation on the generic job
// queue (null when none was queued).
KXJobOperationRef kxCopyJobSubmit(const KXActivityJobRef& job);

// Every path below the folder whose name ends with ".kvncopy".
QStringList kxCopyJobBundlesBelow(const QString& folder);
