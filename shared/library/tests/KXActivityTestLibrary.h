#pragma once

#include "model/KXModelForward.h"
#include "model/KXWorkState.h"
#include "model/tests/KXModelTestSupport.h"

#include <QDateTime>

// A library of jobs and tasks for the activity display tests: the clock stands 90 seconds after
// kStart, state validation is off (tests set states and dates freely), and every job belongs to
// the project "Feature". Offsets are seconds after kStart; -1 leaves a date unset.
class KXActivityTestLibrary
{
public:
    static inline const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

    KXActivityTestLibrary();
    ~KXActivityTestLibrary();

    KXActivityJobRef job(const QString& entity, const KXWorkStateRef& state, int startOffset, int finishOffset);
    // Started at kStart and, with a duration, finished that many seconds later; created at the
    // creation offset.
    KXActivityTaskRef task(const QString& entity, const KXActivityJobRef& job, const KXWorkStateRef& state, double progress,
                           int duration = -1, int creationOffset = 0);
    // A copy task of a file of the bytes; a short error comes with the error "error: " + it.
    KXActivityTaskRef copyTask(const KXActivityJobRef& job, qint64 bytes, const KXWorkStateRef& state, double progress,
                               const QString& shortError = {}, int creationOffset = 0, int duration = -1);
    void skipVerification(const KXActivityTaskRef& copyTask, bool skip);
    KXVideoResourceRef resource(qint64 bytes);
    // A clip of the frames at the rate with a timecode range of as many frames, and a version of
    // it with the in and out points (-1: unset).
    KXVideoVersionRef clipVersion(qint64 frames, double fps, qint64 in, qint64 out);
    // A configuration whose preset's export settings limit renders to in and out points or not.
    KXRenderConfigurationRef configuration(bool limitToInOutPoints, const QString& presetName = QStringLiteral("ProRes"));
    // Two render tasks, each of a clip of 1,000 frames at 25 fps in one configuration, started
    // at kStart.
    KXActivityJobRef renderJob(const KXWorkStateRef& state, int finishOffset, double progress);
    // One clip version (500 frames at 25 fps, 200 between its in and out points) in two
    // configurations, limited and not; finished or failed ones took 4 seconds.
    KXActivityTaskRef renderTask(const KXWorkStateRef& state);
    KXVolumeRef volume(const QString& label);
    KXDestinationPathRef destination(const KXVolumeRef& volume, const QString& relativePath);

    KDManagedObjectContext* context() const { return fixture.context.get(); }
    KXLibraryFixture fixture;
    KXProjectInfoRef project;
};
