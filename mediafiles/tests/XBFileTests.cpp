/*
 * Creates files of known size in a temporary folder and asks the file objects built on them for
 * path, size, date, icon and sequence state. The first test reads four objects through one table
 * and then rewrites a file to show that a size already read is kept. The second test needs no file
 * on disk, because it works on the in-memory values of a sidecar object.
 */
#include "utilities/files/KUFileSequence.h"
#include "extensions/foundation/KUNumberExtensions.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBSidecarHeaderInfo.h"
#include "mediafiles/tests/XBTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

namespace {


TEST(XBFile, FilesAndResidualFiles)
{
    QTemporaryDir dir;
    const QString single = dir.filePath(QStringLiteral("notes.txt"));
    xbWriteSizedFile(single, 1500000);
    QStringList frames;
    for (int i = 1; i <= 10; ++i) {
        frames.append(dir.filePath(QStringLiteral("A_%1.dpx").arg(i, 4, 10, QLatin1Char('0'))));
        xbWriteSizedFile(frames.last(), 300);
    }

    struct Row
    {
        const char* name;
        XBFileRef file;
        QString path;
        bool isSequence;
        quint64 size;
        bool hasDates;
    };
    const auto sequence = XBResidualFileSequence::fileWithPaths(frames);
    ASSERT_TRUE(sequence);
    // The two objects without a file behind them still exist: they report size 0 and an invalid
    // date. The sequence adds up its frames, 10 times 300 bytes, to 3000.
    const Row rows[] = {
        {"no path", XBFile::fileWithPath(QString()), QString(), false, 0, false},
        {"single", XBFile::fileWithPath<XBResidualFileSingle>(single), single, false, 1500000, true},
        {"missing", XBFile::fileWithPath(dir.filePath(QStringLiteral("gone"))), dir.filePath(QStringLiteral("gone")),
         false, 0, false},
        {"residual sequence", sequence, KUFileSequence::sequenceWithSequenceOfFiles(frames)->identifier(), true, 3000,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.file);
        EXPECT_EQ(row.file->path(), row.path);
        // QString treats a null and an empty string as equal, so nullness needs a check of its
        // own.
        EXPECT_EQ(row.file->path().isNull(), row.path.isNull());
        EXPECT_EQ(row.file->isSequence(), row.isSequence);
        EXPECT_EQ(KUNumberExtensions::byteCountValue(row.file->fileSize()), row.size);
        EXPECT_EQ(row.file->modificationDate().isValid(), row.hasDates);
        EXPECT_EQ(row.file->iconPath(), row.path);
    }
    EXPECT_EQ(rows[1].file->humanReadableFileSize(), QStringLiteral("1.5 MB"));
    // Frame numbers 1 to 10 appear without padding, and the four # signs carry the padding width
    // of names such as A_0001.
    EXPECT_EQ(sequence->path(), dir.filePath(QStringLiteral("A_1-10####.dpx")));
    EXPECT_FALSE(XBResidualFileSequence::fileWithPaths({}));

    // Cached values stay once read.
    xbWriteSizedFile(single, 10);
    // The table loop read this size while the file had 1500000 bytes, so the loop has to come
    // before the rewrite.
    EXPECT_EQ(KUNumberExtensions::byteCountValue(rows[1].file->fileSize()), 1500000u);
}

TEST(XBFile, SidecarFileBase)
{
    auto sidecar = XBFile::fileWithPath<XBSidecarFile>(QStringLiteral("/media/dit/CARD/A001.ale"));
    EXPECT_FALSE(sidecar->headerInfo());
    EXPECT_FALSE(sidecar->referencedFilePaths());
    sidecar->setReferencedFilePaths(QSet<QString>{QStringLiteral("/media/dit/CARD/A001C001.mov")});
    EXPECT_EQ(sidecar->referencedFilePaths()->size(), 1);
    sidecar->setImportPluginIdentifier(QStringLiteral("com.korvane.importer.test"));
    EXPECT_EQ(sidecar->importPluginIdentifier(), QStringLiteral("com.korvane.importer.test"));
}

} // namespace
