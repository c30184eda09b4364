#pragma once

#include "jobs/engine/KXOffloadJobOperation.h"
#include "jobs/engine/tests/KXJobEngineTestSupport.h"
#include "jobs/engine/tests/support/KXCopyJobSupport.h"
#include "model/KXModelForward.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

class KXGeneralCopyOptions;

// A generated card in a temporary folder, its clips in a library and offload jobs of it made
// through the copy task factory: card volume "CARD" mounted at <folder>/card with the offloaded
// folder "/Card" holding CLIPS/A001C001.mov (4,999,999 bytes, label 4), CLIPS/A001C002.mov
// (5,000,000 bytes), DPX/F_0000.dpx to F_0299.dpx (one clip), an empty folder EMPTY and a folder
// IGNORED that the jobs' ignore predicate matches; two destination volumes at <folder>/dest1 and
// <folder>/dest2.
struct KXCopyJobScene
{
    // With another frame count, and more movies in CLIPS (each a clip of its base name).
    explicit KXCopyJobScene(int frameCount = 300, const QStringList& extraMovies = {});
    ~KXCopyJobScene();

    // A saved, scheduled offload job of every clip to both destinations under the template (the
    // second destination under its own when one is given).
    KXOffloadJobRef makeOffloadJob(const QString& pattern, const std::function<void(KXGeneralCopyOptions&)>& configure = {},
                                   const QString& secondPattern = QString());
    // The library's clip of a name, its copy task of a job.
    KXVideoClipRef clip(const QString& name) const;
    KXCopyTaskRef taskOf(const KXActivityJobRef& job, const KXVideoClipRef& clip) const;
    // Submits the job through the submit operation and turns the main loop until its operation
    // has finished and the job reached a final state; the operation (null on timeout).
    KXJobOperationRef runJob(const KXActivityJobRef& job, int timeoutMs = 60000);
    // Submits the job and answers its operation on the generic job queue (null when none was queued).
    KXJobOperationRef submitJob(const KXActivityJobRef& job);
    QString cardPath(const QString& relative) const { return QDir(cardRoot).filePath(relative); }
    QString destination(int index) const { return QDir(folder).filePath(QStringLiteral("dest%1").arg(index)); }

    KXEngineLibrary library;
    QString folder;
    QString cardRoot;
    KXVolumeRef card, dest1, dest2;
    QStringList frameFiles;
    // The clips the offload jobs copy.
    QStringList clipNames;
    // Both destinations of the next offload jobs on dest1 (the second in <dest1>/second).
    bool secondOnFirstVolume = false;
};

// The hexadecimal digest of a file by the openssl program ("sha1" or "md5"); null on failure.
QString kxCopyJobOpenSSLDigest(const QString& algorithm, const QString& path);
// A file of random bytes of the size (the seed fixes them).
void kxCopyJobWriteRandomFile(const QString& path, qint64 size, quint32 seed);
// Whether two files hold the same bytes (the cmp program).
bool kxCopyJobSameBytes(const QString& first, const QString& second);

// A tools folder with the real copy and verify tools and an mhl script of the test's own (a
// shell script's body), named by KORVANE_TOOLS_DIR while the value lives.
struct KXCopyJobFakeMHLTools
{
    KXCopyJobFakeMHLTools(const QString& folder, const QString& script);
    ~KXCopyJobFakeMHLTools();
    QString path;
};

// The dispatcher's own clock and timers, and plain offload operations for offload jobs.
void kxCopyJobUsePlainEngine();
