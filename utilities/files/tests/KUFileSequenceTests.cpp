/*
 * Checks how file names are taken apart into prefix, frame number, padding and postfix, and how
 * lists of names are grouped into gapless sequences and written as identifiers such as
 * "clip_1-100####.dpx". The early tests work on names alone, through tables of input and expected
 * result. The later ones write small files into a temporary folder and compare sizes, existence
 * and birth times with what is on disk. Each of those removes its folder in its last statement, so
 * an ASSERT that ends a test early leaves the folder behind.
 */
#include "logging/KUAbstractLogAppender.h"
#include "logging/KULogger.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPFileInfo.h"
#include "utilities/files/KUFileSequence.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

namespace {

// Counts the log items that reach it, so that a test can prove that a call logged nothing. The
// count is written and read under the mutex, because an item may arrive from another thread than
// the one that reads the total.
class CountingAppender : public KUAbstractLogAppender
{
public:
    CountingAppender() : KUAbstractLogAppender(3) {}
    void addLogItem(const KULogItemRef&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
    }
    int received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
    std::mutex mutex;
    int count = 0;
};

// Both ends are included, so 1 to 100 gives 100 names, and a range with from above to gives an
// empty list. The format goes straight to asprintf and has to hold exactly one int conversion.
QStringList names(const char* format, int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list.append(QString::asprintf(format, i));
    return list;
}

// Creates the file or cuts an existing one to the given size; its folder must exist. The QFile
// closes on return, so the bytes are written out before a caller asks for sizes. A failed ASSERT
// leaves this function alone, and the calling test runs on.
void touch(const QString& path, int size = 0)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

} // namespace

TEST(KUFileSequence, NamePartsTable)
{
    struct Case
    {
        const char* file;
        // The frame number comes from the last run of digits in the file name, even inside the
        // extension: "clip.mp4" is frame 4 with prefix "clip.mp" and an empty postfix. Digits in
        // folder names do not count, so "/a1/b2/readme.txt" has no frame. A number too large for
        // an int stops at 2147483647.
        qint64 frame;
        const char* prefix; // nullptr: none
        const char* postfix;
        // Padding is the digit count when the number has a leading zero, so "0250" gives 4, and 1
        // otherwise: the eleven digits of "99999999999" still give 1.
        quint64 padding;
    } cases[] = {
        {"A001_C002_0001.dng", 1, "A001_C002_", ".dng", 4},
        {"/Volumes/CARD/A001_0250.dng", 250, "/Volumes/CARD/A001_", ".dng", 4},
        {"clip.mp4", 4, "clip.mp", "", 1},
        {"A001.R3D", 3, "A001.R", "D", 1},
        {"/a1/b2/readme.txt", KPNotFound, nullptr, nullptr, 1},
        {"clip_99999999999.dpx", 2147483647, "clip_", ".dpx", 1},
    };
    for (const Case& c : cases) {
        const QString file = QString::fromUtf8(c.file);
        EXPECT_EQ(KUFileSequence::frameNumberForFile(file), c.frame) << c.file;
        EXPECT_EQ(KUFileSequence::paddingForFile(file), c.padding) << c.file;
        const auto prefix = KUFileSequence::prefixStringForFile(file);
        const auto postfix = KUFileSequence::postfixStringForFile(file);
        // A null prefix in the table stands for a name without digits, for which both parts have
        // to be absent and not merely empty.
        if (!c.prefix) {
            EXPECT_FALSE(prefix) << c.file;
            EXPECT_FALSE(postfix) << c.file;
        } else {
            EXPECT_EQ(prefix.value_or(QString()), QString::fromUtf8(c.prefix)) << c.file;
            // The fallback "?" keeps a missing postfix apart from an empty one: "clip.mp4" expects
            // "", which a fallback of "" would also satisfy.
            EXPECT_EQ(postfix.value_or(QStringLiteral("?")), QString::fromUtf8(c.postfix)) << c.file;
        }
    }
}

TEST(KUFileSequence, SplittingTable)
{
    struct Case
    {
        QStringList files;
        // Lengths of the expected runs in order. A gap, another padding ("1" against "01") or
        // another postfix starts a new run, while a file without a number does not break the run
        // around it: f_1, readme, f_2 gives 2 and then 1.
        QList<int> runLengths;
    } cases[] = {
        {{}, {}},
        {{"clip_10.dpx", "clip_9.dpx"}, {2}},
        {names("clip_%04d.dpx", 1, 100), {100}},
        {{"clip_0001.dpx", "clip_0002.dpx", "clip_0004.dpx"}, {2, 1}},
        {{"clip_1.dpx", "clip_01.dpx"}, {1, 1}},
        {{"a_1.dpx", "a_2.tif"}, {1, 1}},
        {{"f_1.dpx", "readme.txt", "f_2.dpx"}, {2, 1}},
    };
    for (const Case& c : cases) {
        const QList<QStringList> runs = KUFileSequence::sequencesWithFiles(c.files);
        QList<int> lengths;
        for (const QStringList& run : runs)
            lengths.append(int(run.size()));
        EXPECT_EQ(lengths, c.runLengths) << c.files.join(QLatin1Char(' ')).toStdString();
    }
    // Frames are ordered by number, not by text, which would put "clip_10" before "clip_9". The
    // value() calls give an empty string when a list is too short, so a wrong split fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(KUFileSequence::sequencesWithFiles({"clip_10.dpx", "clip_9.dpx"}).value(0).value(0),
              QStringLiteral("clip_9.dpx"));
    // A single sequence needs files that form one run: an empty list and a list with a gap both
    // give nothing.
    EXPECT_FALSE(KUFileSequence::sequenceWithFiles({}));
    EXPECT_FALSE(KUFileSequence::sequenceWithSequenceOfFiles({}));
    EXPECT_FALSE(KUFileSequence::sequenceWithFiles({"a_1.dpx", "a_3.dpx"}));
}

TEST(KUFileSequence, SequencesFromFiles)
{
    auto seq = KUFileSequence::sequenceWithFiles(names("clip_%04d.dpx", 1, 100));
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->identifier(), QStringLiteral("clip_1-100####.dpx"));
    EXPECT_EQ(seq->numberOfFiles(), 100u);
    // In and out points are offsets from the first frame. With start frame 1, the points 9 and 19
    // give frames 10 to 20, and an out point of 101, beyond the last offset 99, gives the full
    // range.
    EXPECT_EQ(seq->identifierWithInPoint(0, 99), seq->identifier());
    EXPECT_EQ(seq->identifierWithInPoint(0, 101), seq->identifier());
    EXPECT_EQ(seq->identifierWithInPoint(9, 19), QStringLiteral("clip_10-20####.dpx"));
    EXPECT_EQ(seq->filePathForRelativeFrameNumber(9), QStringLiteral("clip_0010.dpx"));
    // Out of range: nothing, and the error goes to the logger, not to the program's output.
    std::fflush(stdout);
    // Keeps a second descriptor of the real standard output, so that it can be put back after
    // descriptor 1 has been pointed at the temporary file.
    const int saved = ::dup(STDOUT_FILENO);
    std::FILE* capture = std::tmpfile();
    ::dup2(::fileno(capture), STDOUT_FILENO);
    // Absolute numbers are the frame numbers themselves, here 1 to 100, so 0 and 101 lie just
    // outside at either end.
    EXPECT_FALSE(seq->filenameForAbsoluteFrameNumber(101));
    EXPECT_FALSE(seq->filenameForAbsoluteFrameNumber(0));
    // Buffered text has to reach the temporary file before the descriptor is switched back;
    // flushed later, it would land in the real output and the check below would miss it.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // Seeking to the end returns the file's length, so 0 means that nothing was printed.
    EXPECT_EQ(::lseek(::fileno(capture), 0, SEEK_END), 0);
    std::fclose(capture);

    // The leading zero of the first frames sets the padding to 4, although "1000" alone shows
    // none. Without leading zeros, 8 to 10 keeps padding 1 and the names grow from one digit to
    // two.
    auto padded = KUFileSequence::sequenceWithFiles({"f_0998.dpx", "f_0999.dpx", "f_1000.dpx"});
    EXPECT_EQ(padded->padding(), 4u);
    auto plain = KUFileSequence::sequenceWithFiles({"f_8.dpx", "f_9.dpx", "f_10.dpx"});
    EXPECT_EQ(plain->padding(), 1u);
    EXPECT_EQ(plain->allFilePaths(), (QStringList{"f_8.dpx", "f_9.dpx", "f_10.dpx"}));

    // A name without digits still makes a sequence of one file: the whole name becomes the prefix,
    // and padding 0 leaves range and "#" out of the identifier. This differs from paddingForFile,
    // which answers 1 for such a name.
    auto readme = KUFileSequence::sequenceWithSequenceOfFiles({"readme.txt"});
    EXPECT_EQ(readme->prefix(), QStringLiteral("readme.txt"));
    EXPECT_EQ(readme->postfix(), QString());
    EXPECT_EQ(readme->padding(), 0u);
    EXPECT_EQ(readme->identifier(), QStringLiteral("readme.txt"));
    EXPECT_EQ(readme->numberOfFiles(), 1u);
    EXPECT_EQ(readme->allFilePaths(), QStringList{"readme.txt"});
}

TEST(KUFileSequence, IdentifierTable)
{
    struct Case
    {
        const char* identifier;
        // Rows that must not parse leave the remaining fields zeroed, and the loop skips them.
        // They cover a range running backwards (5-3), a "#" that stands only in the folder name, a
        // missing start frame, and "_" in place of "-".
        bool parses;
        const char* prefix;
        quint64 start, end, padding;
        const char* postfix;
    } cases[] = {
        {"/Volumes/CARD/A001_1-250####.dng", true, "/Volumes/CARD/A001_", 1, 250, 4, ".dng"},
        {"1-10##.dpx", true, "", 1, 10, 2, ".dpx"},
        {"/A/clip_1-10##", true, "/A/clip_", 1, 10, 2, ""},
        {"/A/clip_5-3##.dpx", false},
        {"/A#/clip_1-3.dpx", false},
        {"/A/clip_-10##.dpx", false},
        {"/A/clip_1_10##.dpx", false},
        {"##.dpx", false},
        {"-10##.dpx", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const auto seq = KUFileSequence::sequenceWithIdentifier(QString::fromUtf8(c.identifier));
        // A mismatch ends the test here, so the code below dereferences seq only where parsing was
        // expected and succeeded.
        ASSERT_EQ(bool(seq), c.parses) << c.identifier;
        if (!seq)
            continue;
        EXPECT_EQ(seq->prefix(), QString::fromUtf8(c.prefix));
        EXPECT_EQ(seq->startFrame(), c.start);
        EXPECT_EQ(seq->endFrameInclusive(), c.end);
        EXPECT_EQ(seq->padding(), c.padding);
        EXPECT_EQ(seq->postfix(), QString::fromUtf8(c.postfix));
        // Parsing and writing must be inverse: the identifier built from the parsed parts equals
        // the text that went in.
        EXPECT_EQ(seq->identifier(), QString::fromUtf8(c.identifier));
    }
    EXPECT_FALSE(KUFileSequence::sequenceWithIdentifier(QString()));
}

// A generated card folder: two prefixes, gaps, and files that are no frames.
TEST(KUFileSequence, TenThousandFramesOnDiskSplitIntoTheirSequences)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("frames"));
    QStringList expected;
    QStringList files;
    // Adds the paths of one run and the identifier it should produce. File names carry seven
    // digits ("0000100"), while the identifier has the plain numbers followed by seven "#". Calls
    // must come in the order in which the runs are expected, as the lists are later compared
    // element by element.
    auto addRun = [&](const char* prefix, int from, int to) {
        for (int i = from; i <= to; ++i)
            files.append(folder + QString::asprintf("/%s%07d.dng", prefix, i));
        expected.append(folder + QString::asprintf("/%s%d-%d#######.dng", prefix, from, to));
    };
    addRun("A001_C001_", 0, 2999);
    addRun("A001_C001_", 3001, 4999); // frame 3000 missing
    addRun("B002_C007_", 100, 4099);
    addRun("B002_C007_", 4101, 5099);
    // The four runs hold 3000 + 1999 + 4000 + 999 = 9998 files; with the two files that are no
    // frames this makes 10000.
    ASSERT_EQ(files.size(), 9998);
    files.append(folder + QStringLiteral("/index.xml"));
    files.append(folder + QStringLiteral("/notes.txt"));
    for (const QString& f : files)
        touch(f, 16);
    // entryList gives bare names, so the folder is put in front again to match the expected full
    // paths.
    QStringList shuffled = QDir(folder).entryList(QDir::Files);
    for (QString& s : shuffled)
        s = folder + QLatin1Char('/') + s;
    // The order differs from run to run, so the sorted result has to come from sequencesWithFiles
    // and not from the directory listing.
    std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());

    QStringList identifiers;
    for (const QStringList& run : KUFileSequence::sequencesWithFiles(shuffled))
        identifiers.append(KUFileSequence::sequenceWithSequenceOfFiles(run)->identifier());
    // Files without a frame number come after all numbered runs, each as a sequence of its own.
    expected.append(folder + QStringLiteral("/index.xml"));
    expected.append(folder + QStringLiteral("/notes.txt"));
    EXPECT_EQ(identifiers, expected);

    auto first = KUFileSequence::sequenceWithIdentifier(expected[0]);
    EXPECT_EQ(first->overallByteCount(), 3000u * 16);
    EXPECT_EQ(first->fileSizeFromAllFiles(), 3000u * 16);
    EXPECT_TRUE(KUFileManagerFileSequence::completeFileSequenceExistsWithIdentifier(expected[0]));
    // Frame 3000 is missing inside this range, so the sequence is not complete, yet part of it
    // exists.
    const QString spanningGap = folder + QStringLiteral("/A001_C001_2990-3010#######.dng");
    EXPECT_FALSE(KUFileManagerFileSequence::completeFileSequenceExistsWithIdentifier(spanningGap));
    EXPECT_TRUE(KUFileManagerFileSequence::fileSequencePartExistsWithIdentifier(spanningGap));
    // A destination folder not made yet is asked about before every first copy: no error to log.
    const auto appender = std::make_shared<CountingAppender>();
    KULogger::sharedLogger().subscribe(appender);
    const QString elsewhere = folder + QStringLiteral("/missing/A001_C001_0-1#######.dng");
    EXPECT_FALSE(KUFileManagerFileSequence::completeFileSequenceExistsWithIdentifier(elsewhere));
    EXPECT_FALSE(KUFileManagerFileSequence::fileSequencePartExistsWithIdentifier(elsewhere));
    KULogger::sharedLogger().unsubscribe(appender);
    EXPECT_EQ(appender->received(), 0);
    // An identifier that does not parse names no complete sequence.
    EXPECT_FALSE(KUFileManagerFileSequence::completeFileSequenceExistsWithIdentifier(folder + QStringLiteral("/notes.txt")));
    QDir(folder).removeRecursively();
}

TEST(KUFileSequence, SizesReadAllFramesWhenTheyDiffer)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("sizes"));
    // Frame 3 has 100 bytes and the other four 10, together 140. Multiplying the first frame's
    // size by the count would give 50.
    for (int i = 1; i <= 5; ++i)
        touch(folder + QString::asprintf("/f_%d.ari", i), i == 3 ? 100 : 10);
    auto seq = KUFileSequence::sequenceWithIdentifier(folder + QStringLiteral("/f_1-5#.ari"));
    EXPECT_EQ(seq->overallByteCount(), 140u);
    QDir(folder).removeRecursively();
}

// The one-pass sum names every frame as the per-frame path does: padding grown past by the frame
// number, non-ASCII names, a missing frame (counted as nothing), a relative prefix; the birth
// time asked for comes from the frame at that offset, and nothing for a missing folder.
TEST(KUFileSequence, OnePassSizesNameEveryFrameAsThePathsDo)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("onepass"));
    const QString sub = folder + QStringLiteral("/Drehtag \u00e4");
    ASSERT_TRUE(QDir().mkpath(sub));
    struct OnePassCase
    {
        QString identifier;
        QStringList files;
    };
    // "##" is outgrown at frame 100, giving C_98, C_99, C_100, C_101, while "####" gives B names
    // from 0997 to 1002.
    const QList<OnePassCase> cases{
        {sub + QStringLiteral("/B_\u00fc_997-1002####.dpx"), {}},
        {sub + QStringLiteral("/C_98-101##.exr"), {}},
        {sub + QStringLiteral("/D_5-9#.ari"), {}},
    };
    // Grows with each file written, so the frames of a sequence differ in size (10, 18, 26 and so
    // on), and a frame left out or counted twice changes the sum.
    qsizetype written = 0;
    for (const OnePassCase& c : cases) {
        auto seq = KUFileSequence::sequenceWithIdentifier(c.identifier);
        ASSERT_TRUE(seq) << c.identifier.toStdString();
        const QStringList paths = seq->allFilePaths();
        for (qsizetype i = 0; i < paths.size(); ++i)
            if (!(c.identifier.contains(QLatin1String("D_")) && i == 2)) // D_7 is missing
                touch(paths[i], int(10 + i * 7 + written++));
        quint64 byPath = 0;
        for (quint64 i = 0; i < seq->numberOfFiles(); ++i)
            byPath += seq->fileSizeOfFileAtIndex(i);
        // Guards the comparison below: two sums of 0 would agree without any file having been
        // found.
        EXPECT_GT(byPath, 0u);
        EXPECT_EQ(seq->fileSizeFromAllFiles(), byPath) << c.identifier.toStdString();
        std::optional<QDateTime> birth;
        // Half the count picks the frame whose birth time is wanted. For D_5-9 this is offset 5 /
        // 2 = 2, the missing frame 7, so that case expects no time.
        EXPECT_EQ(seq->fileSizeFromAllFiles(seq->numberOfFiles() / 2, &birth), byPath);
        const std::optional<QString> middle = seq->filePathForRelativeFrameNumber(seq->numberOfFiles() / 2);
        const std::optional<QDateTime> expected =
            QFile::exists(*middle) ? KPFileInfo::creationDate(*middle) : std::optional<QDateTime>();
        EXPECT_EQ(birth, expected) << middle->toStdString();
    }

    // Relative to the working folder, and a folder that is not there.
    const QString cwd = QDir::currentPath();
    // The working folder belongs to the whole process, so the size is read while it is switched
    // and the old folder is restored before the check.
    ASSERT_TRUE(QDir::setCurrent(sub));
    auto relative = KUFileSequence::sequenceWithIdentifier(QStringLiteral("C_98-101##.exr"));
    auto absolute = KUFileSequence::sequenceWithIdentifier(cases[1].identifier);
    const quint64 relativeSize = relative->fileSizeFromAllFiles();
    QDir::setCurrent(cwd);
    EXPECT_EQ(relativeSize, absolute->fileSizeFromAllFiles());
    auto gone = KUFileSequence::sequenceWithIdentifier(folder + QStringLiteral("/nowhere/E_1-3#.dpx"));
    // Starts with a value, so the check below passes only if the call clears it.
    std::optional<QDateTime> none = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(gone->fileSizeFromAllFiles(1, &none), 0u);
    EXPECT_FALSE(none);
    QDir(folder).removeRecursively();
}
