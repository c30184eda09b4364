/*
 * Checks what the clip inserts leave in a library. A movie, an image sequence of eleven frames and
 * a sidecar are written to disk, opened through their media file classes and inserted into a
 * fixture's context, and the new records are compared with the files. The first test ends by
 * saving and letting sqlite3 check the library file, so that check takes in everything inserted
 * before it. The second sets a movie spanned over two files against a movie of one.
 */
#include "inputdevice/KIDMovieClip.h"
#include "jobs/registration/KXManagedObjectContextClips.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBHeaderInfo.h"
#include "mediafiles/XBMovieClip.h"
#include "mediafiles/XBSequenceClip.h"
#include "model/KXMetadata.h"
#include "model/KXSidecar.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFileInfo.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace {
// A movie of 48 frames whose header information is made from a small dictionary.
class KXClipInsertMovie : public XBMovieClip
{
public:
    // A fixed length, because the file holds only filler bytes from which no duration could be
    // read.
    qint32 duration() const override { return 48; }

protected:
    // Supplies header information without parsing the filler. The metadata record that the shared
    // checks demand is made from it.
    void createHeaderInfo() override
    {
        setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary({{QStringLiteral("reelName"), QStringLiteral("A001")}}));
    }
};

// The assertion returns from this helper only: a file that cannot be opened fails the test, but
// the caller still goes on.
void kxClipInsertWrite(const QString& path, qsizetype size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'c'));
}

// The metadata is asserted before its data is read, so a clip without it ends the helper instead
// of dereferencing null. Exactly one resource is expected, which holds for a single movie or a
// sequence but not for a spanned movie.
void kxClipInsertExpectRecords(const KXVideoClipRef& clip)
{
    EXPECT_TRUE(clip->userInfo());
    EXPECT_TRUE(clip->workflowInfo());
    EXPECT_TRUE(clip->cameraInfo());
    EXPECT_TRUE(clip->productionInfo());
    EXPECT_TRUE(clip->processingInfo());
    EXPECT_TRUE(clip->timecodeRange());
    ASSERT_TRUE(clip->metadata());
    EXPECT_FALSE(clip->metadata()->data().isEmpty());
    EXPECT_EQ(clip->videoResources().size(), 1);
}
} // namespace

TEST(KXClipInserts, MovieSequenceAndSidecarWithAllTheirRecords)
{
    KXLibraryFixture library;
    KDManagedObjectContext* context = library.context.get();
    const QString card = QDir(library.folder).filePath(QStringLiteral("CARD"));
    ASSERT_TRUE(QDir().mkpath(card));

    const QString moviePath = QDir(card).filePath(QStringLiteral("A001C001.mov"));
    kxClipInsertWrite(moviePath, 4096);
    auto movie = XBFile::fileWithPath<KXClipInsertMovie>(moviePath);
    ASSERT_TRUE(movie && movie->headerInfo());
    const KXVideoClipRef movieClip = KorvaneJobs::insertNewVideoClipWithMovie(context, *movie);
    kxClipInsertExpectRecords(movieClip);
    EXPECT_EQ(movieClip->identifier(), QStringLiteral("A001C001.mov"));
    EXPECT_EQ(movieClip->name(), QStringLiteral("A001C001"));
    EXPECT_EQ(movieClip->duration(), 48);
    EXPECT_EQ(movieClip->importPluginIdentifier(), movie->importPluginIdentifier());
    const KXVideoResourceRef movieFile = movieClip->videoResources().value(0);
    ASSERT_TRUE(movieFile);
    EXPECT_EQ(movieFile->resourceType(), 1);
    EXPECT_EQ(movieFile->fileSize(), 4096);
    // The header dictionary gives a reel name and no date, and the shooting date has to equal the
    // creation date of the file.
    EXPECT_EQ(movieClip->shootingDate(), movieFile->fileCreationDate());

    const QString frames = QDir(card).filePath(QStringLiteral("B001"));
    ASSERT_TRUE(QDir().mkpath(frames));
    // The number is padded to seven digits, from B001_0000000.dpx to B001_0000010.dpx. The pause
    // spreads the creation times, so that a date taken from the wrong frame can be noticed below.
    for (int frame = 0; frame < 11; ++frame) {
        kxClipInsertWrite(QDir(frames).filePath(QStringLiteral("B001_%1.dpx").arg(frame, 7, 10, QLatin1Char('0'))), 512);
        QThread::msleep(15);
    }
    auto sequence = XBSequenceClip::clipWithFolder(frames);
    ASSERT_TRUE(sequence);
    // The frames are filler too, so there may be no header information; without it the metadata
    // check on the sequence clip could not pass.
    if (!sequence->headerInfo())
        sequence->setHeaderInfo(XBHeaderInfo::headerInfoWithDictionary({{QStringLiteral("reelName"), QStringLiteral("B001")}}));
    const KXVideoClipRef sequenceClip = KorvaneJobs::insertNewVideoClipWithSequence(context, *sequence);
    kxClipInsertExpectRecords(sequenceClip);
    EXPECT_EQ(sequenceClip->identifier(), sequence->shortIdentifier());
    EXPECT_EQ(sequenceClip->duration(), 11);
    const KXVideoResourceRef sequenceFile = sequenceClip->videoResources().value(0);
    ASSERT_TRUE(sequenceFile);
    // One resource stands for the whole sequence: its type is 0 where the movie file has 1, and
    // its size is the sum of the frames, 11 * 512 = 5632 bytes.
    EXPECT_EQ(sequenceFile->resourceType(), 0);
    EXPECT_EQ(sequenceFile->fileSize(), 11 * 512);
    // The sixth frame (relative frame 5) gives the date, where the file system keeps birth times.
    const auto sixth = KPFileInfo::creationDate(QDir(frames).filePath(QStringLiteral("B001_0000005.dpx")));
    EXPECT_EQ(sequenceFile->fileCreationDate(), sixth.value_or(QDateTime()));
    EXPECT_EQ(sequenceClip->shootingDate(), sequenceFile->fileCreationDate());

    const QString sidecarPath = QDir(card).filePath(QStringLiteral("A001C001.xml"));
    kxClipInsertWrite(sidecarPath, 64);
    auto sidecarFile = XBFile::fileWithPath<XBSidecarFile>(sidecarPath);
    ASSERT_TRUE(sidecarFile);
    const KXSidecarRef sidecar = KorvaneJobs::insertNewSidecarWithSidecarFile(context, *sidecarFile);
    EXPECT_EQ(sidecar->name(), QStringLiteral("A001C001.xml"));
    EXPECT_EQ(sidecar->companionSidecar(), false);
    EXPECT_EQ(sidecar->referenceMultipleClips(), false);
    EXPECT_EQ(sidecar->videoResources().size(), 1);
    EXPECT_EQ(sidecar->versions().size(), 1);
    EXPECT_TRUE(sidecar->userInfo());
    EXPECT_FALSE(sidecar->metadata()) << "no header information, no metadata record";

    // The save has to come first, since sqlite3 reads the library file and knows nothing of the
    // objects pending in the context.
    ASSERT_TRUE(context->save());
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite.isEmpty())
        GTEST_SKIP() << "sqlite3 is not installed";
    QProcess check;
    check.start(sqlite, {library.dataBasePath, QStringLiteral("PRAGMA integrity_check;")});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(check.readAllStandardOutput()).trimmed(), QStringLiteral("ok"));
}

// A recording spanned over several files (C300 stream files) is one clip holding every file, so
// that the offload copies and verifies each of them.
TEST(KXClipInserts, SpannedMovieHoldsEverySpanAsAFile)
{
    KXLibraryFixture library;
    const QString card = QDir(library.folder).filePath(QStringLiteral("AA0001"));
    ASSERT_TRUE(QDir().mkpath(card));
    const QStringList spans = {QDir(card).filePath(QStringLiteral("AA000101.MXF")),
                               QDir(card).filePath(QStringLiteral("AA000102.MXF"))};
    for (const QString& span : spans)
        kxClipInsertWrite(span, 2048);
    const auto movie = KIDMovieClip::clipWithPath(spans.first(), spans, false);
    ASSERT_TRUE(movie);
    const KXVideoClipRef clip = KorvaneJobs::insertNewVideoClipWithMovie(library.context.get(), *movie);
    ASSERT_TRUE(clip);
    // The test relies on no order among the clip's resources: the paths are sorted, and the
    // expected list is already ascending.
    QStringList files;
    for (const KXVideoResourceRef& resource : clip->videoResources())
        files.append(resource->absoluteFilePath());
    files.sort();
    EXPECT_EQ(files, spans);

    // A movie of one file keeps one.
    const auto single = KIDMovieClip::clipWithPath(spans.first(), {}, false);
    ASSERT_TRUE(single);
    EXPECT_EQ(KorvaneJobs::insertNewVideoClipWithMovie(library.context.get(), *single)->videoResources().size(), 1);
}
