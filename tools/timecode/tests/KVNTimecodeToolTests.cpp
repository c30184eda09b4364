/*
 * Runs the built kvntimecode as a separate process on small generated files and checks its exit
 * code, its output and the file it leaves behind. TimecodeTestFixtures holds the tool paths, a
 * temporary folder and a master movie made on first use; tests copy the master under their own
 * names, call runTimecode and read the copy back. The reading is done by ffprobe, mediainfo and
 * ffmpeg, so an error shared by the tool's own writer and reader cannot hide. Where one of these
 * programs is missing, the tests are skipped.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A small movie made with ffmpeg once, and the tools that read its timecode back.
class TimecodeTestFixtures
{
public:
    static TimecodeTestFixtures& shared()
    {
        // Built on the first call and destroyed at process exit, which also removes the temporary
        // folder. The tests in one process therefore share one master movie.
        static TimecodeTestFixtures fixtures;
        return fixtures;
    }
    bool available() const
    {
        // findExecutable returns an empty path for a program it cannot find. The folder counts as
        // well, since the movies are created in it.
        return !mFfmpeg.isEmpty() && !mFfprobe.isEmpty() && !mMediainfo.isEmpty() && mFolder.isValid();
    }
    QString folder() const { return mFolder.path(); }

    QByteArray run(const QString& program, const QStringList& arguments) const
    {
        QProcess process;
        process.start(program, arguments);
        // A program that does not start, runs longer than two minutes or exits with an error marks
        // the test as failed. ADD_FAILURE does not end the test, so the caller carries on with
        // empty output.
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString() << " " << arguments.join(u' ').toStdString() << ": "
                          << process.readAllStandardError().constData();
            return QByteArray();
        }
        return process.readAllStandardOutput();
    }

    // A fresh copy of the movie under the name.
    QString movie(const QString& name)
    {
        const QString master = mFolder.filePath(QStringLiteral("master.mov"));
        // ffmpeg runs only while the master is missing; later calls just copy it. Ten tiny frames
        // are enough, since the tests compare pictures before and after but never look at their
        // content.
        if (!QFile::exists(master))
            run(mFfmpeg,
                {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=64x36:r=25", "-frames:v", "10", "-c:v", "mjpeg", master});
        const QString copy = mFolder.filePath(name);
        // QFile::copy does not overwrite, so a file left under this name has to go first.
        QFile::remove(copy);
        QFile::copy(master, copy);
        // Set explicitly because the copy takes over the master's permissions and the tool must be
        // able to write to it in place.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        return copy;
    }
    QString ffprobeTimecode(const QString& movie) const
    {
        // The tag is asked of all streams and may be printed more than once, so only the first
        // line counts.
        return QString::fromUtf8(
                   run(mFfprobe, {"-v", "error", "-show_entries", "stream_tags=timecode", "-of", "default=nw=1:nk=1", movie}))
            .section(QLatin1Char('\n'), 0, 0)
            .trimmed();
    }
    // The time scale and frame duration of the tmcd sample entry, read from ffprobe's dump of its
    // data (reserved, flags, time scale, frame duration, frames: big-endian 32-bit words).
    std::pair<quint32, quint32> ffprobeTimecodeTiming(const QString& movie) const
    {
        // Takes the first data stream; -show_data adds its extradata as a hex dump, which the code
        // below turns back into bytes.
        const QString text =
            QString::fromUtf8(run(mFfprobe, {"-v", "error", "-select_streams", "d:0", "-show_streams", "-show_data", movie}));
        QByteArray bytes;
        // Matches one dump row: an eight-digit offset, a colon, then groups of four hex digits
        // with at most one space between them. The wider gap before the readable column ends the
        // match, so that column never gets into the bytes.
        static const QRegularExpression line(QStringLiteral("^[0-9a-f]{8}: ((?:[0-9a-f]{4} ?)+)"),
                                             QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(text.section(QStringLiteral("extradata="), 1)); it.hasNext();)
            bytes += QByteArray::fromHex(it.next().captured(1).remove(QLatin1Char(' ')).toLatin1());
        // Both words end at byte 16. A shorter dump gives a pair of zeros, which equals no
        // expected timing, so the comparison in the test fails instead of reading past the end.
        if (bytes.size() < 16)
            return {0, 0};
        const auto word = [&bytes](int at) { return qFromBigEndian<quint32>(bytes.constData() + at); };
        // Two four-byte words come before these. For a 23.976 track bytes 8 to 11 are 00005dc0 and
        // bytes 12 to 15 are 000003e9, giving 24000 and 1001.
        return {word(8), word(12)};
    }
    QString mediainfo(const QString& movie, const QString& inform) const
    {
        // The inform text names a stream kind and a field, as in Other;%Title%; mediainfo lists
        // timecode tracks under Other.
        return QString::fromUtf8(run(mMediainfo, {QStringLiteral("--Inform=") + inform, movie})).trimmed();
    }
    QByteArray framemd5(const QString& movie) const
    {
        // Maps the video only and prints a hash for each decoded frame, so the result stays the
        // same when a timecode track is added and changes when a picture does.
        return run(mFfmpeg, {"-v", "error", "-i", movie, "-map", "0:v", "-f", "framemd5", "-"});
    }

private:
    TimecodeTestFixtures()
        : mFfmpeg(QStandardPaths::findExecutable(QStringLiteral("ffmpeg"))),
          mFfprobe(QStandardPaths::findExecutable(QStringLiteral("ffprobe"))),
          mMediainfo(QStandardPaths::findExecutable(QStringLiteral("mediainfo")))
    {
    }
    QString mFfmpeg;
    QString mFfprobe;
    QString mMediainfo;
    QTemporaryDir mFolder;
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave only the helper and the test would run on. It belongs at the top of a test, before
// the fixtures are used.
#define TIMECODE_TEST_NEEDS_TOOLS()                                                                                         \
    if (!TimecodeTestFixtures::shared().available())                                                                        \
    GTEST_SKIP() << "ffmpeg, ffprobe and mediainfo are not installed"

struct ToolRun
{
    int exitCode = -1;
    QString output;
};

ToolRun runTimecode(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/kvntimecode"), arguments);
    process.waitForFinished(60000);
    // A crash becomes -1, a code no test expects, so it cannot pass for a refusal. Only standard
    // output is kept, which is where the tool prints its errors too.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
}

// Compared character by character with the tool's output. The options follow the order of the
// controller's table with verbose last, and their block replaces the parameters marker, so a
// change to the table or the template has to be made here as well.
const char kUsage[] =
    "kvntimecode -- Add timecode track to an existing Quicktime movie\n\nSYNOPSIS\n\tkvntimecode -f 23.97 -d 0 "
    "-s 25873 [-r REEL_NAME] -m MOVIE_FILE_PATH\n\n\n"
    "OPTIONS\n"
    "\t-f, --fps <float>\n\t\tfps\n\n"
    "\t-d, --dropFlag <name>\n\t\t1 for drop, 0 for non drop\n\n"
    "\t-s, --startFrame <name>\n\t\tthe start frame\n\n"
    "\t-m, --movie <path>\n\t\tQuicktime movie file path\n\n"
    "\t-r, --reelName <path>\n\t\tReelname to add to the timecode track (optional)\n\n"
    "\t-v, --verbose\n\t\tPrints more information\n\n"
    "\nEXIT STATUS\n\tkvntimecode exits 0 on success, and >0 if an error occurs\n\n"
    "\tThe movie is changed in place; its samples are not rewritten.\n\n";

} // namespace

TEST(KVNTimecodeTool, startFramesBecomeTheTimecodeOfTheTrack)
{
    TIMECODE_TEST_NEEDS_TOOLS();
    auto& fixtures = TimecodeTestFixtures::shared();
    // The starts are mostly one hour of frames: 25 x 3600 = 90000, and 23.976 without drop counts
    // 24 x 3600 = 86400. With drop an hour is shorter by the skipped labels, 108000 - 108 = 107892
    // at 29.97 and 216000 - 216 = 215784 at 59.94, and the readers show a semicolon before the
    // frames. In the last case 90061 is 3602 seconds and 11 frames.
    const struct
    {
        QStringList arguments;
        const char* timecode;
    } cases[] = {
        {{"-f", "25", "-d", "0", "-s", "90000"}, "01:00:00:00"},
        {{"-f", "29.97", "-d", "1", "-s", "107892"}, "01:00:00;00"},
        {{"-f", "23.976", "-d", "0", "-s", "86400"}, "01:00:00:00"},
        // A rate the calculator does not know is counted at its own whole rate, not at 24.
        {{"-f", "48", "-d", "0", "-s", "172800"}, "01:00:00:00"},
        {{"-f", "59.94", "-d", "1", "-s", "215784"}, "01:00:00;00"},
        {{"-f", "25", "-d", "0", "-s", "90061"}, "01:00:02:11"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const QString movie = fixtures.movie(QStringLiteral("case-%1.mov").arg(index++));
        // Hashed before the run, as the tool changes this same file.
        const QByteArray frames = fixtures.framemd5(movie);
        const ToolRun run = runTimecode(c.arguments + QStringList{"-m", movie});
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        // Without -v a successful run prints nothing.
        EXPECT_EQ(run.output, QString());
        EXPECT_EQ(fixtures.ffprobeTimecode(movie), QLatin1String(c.timecode));
        // A second reader has to agree with ffprobe, so the result does not rest on how one
        // program interprets the track.
        EXPECT_EQ(fixtures.mediainfo(movie, QStringLiteral("Other;%TimeCode_FirstFrame%")), QLatin1String(c.timecode));
        EXPECT_EQ(fixtures.framemd5(movie), frames);
    }
}

TEST(KVNTimecodeTool, TheTrackOf23976CountsAt24000Over1001)
{
    TIMECODE_TEST_NEEDS_TOOLS();
    auto& fixtures = TimecodeTestFixtures::shared();
    // 23.976 has its timing set explicitly in addTimecodeTrack; 25 and 29.97 show that other rates
    // keep the timing their frame rate object gives them.
    const struct
    {
        const char* fps;
        std::pair<quint32, quint32> timing;
    } cases[] = {{"23.976", {24000, 1001}}, {"25", {25, 1}}, {"29.97", {30000, 1001}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        const QString movie = fixtures.movie(QStringLiteral("timing-%1.mov").arg(QLatin1String(c.fps)));
        const ToolRun run = runTimecode({"-f", QLatin1String(c.fps), "-d", "0", "-s", "86400", "-m", movie});
        // Ends the test here on failure, since a movie without the new track has no timing to
        // compare.
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_EQ(fixtures.ffprobeTimecodeTiming(movie), c.timing);
    }
}

TEST(KVNTimecodeTool, reelNameAndVerboseLine)
{
    TIMECODE_TEST_NEEDS_TOOLS();
    auto& fixtures = TimecodeTestFixtures::shared();
    const QString named = fixtures.movie(QStringLiteral("named.mov"));
    ToolRun run = runTimecode({"-f", "25", "-d", "0", "-s", "90000", "-r", "A001", "-v", "-m", named});
    EXPECT_EQ(run.exitCode, 0);
    // The whole line is compared, path included, so the wording here and in the controller must
    // change together.
    EXPECT_EQ(run.output, QStringLiteral("Sucessfully added timecode to %1\n").arg(named));
    EXPECT_EQ(fixtures.mediainfo(named, QStringLiteral("Other;%Title%")), QLatin1String("A001"));

    const QString unnamed = fixtures.movie(QStringLiteral("unnamed.mov"));
    run = runTimecode({"-f", "25", "-d", "0", "-s", "90000", "-m", unnamed});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(fixtures.ffprobeTimecode(unnamed), QLatin1String("01:00:00:00"));
    // Without -r the track carries no title; nothing is filled in for the missing reel.
    EXPECT_EQ(fixtures.mediainfo(unnamed, QStringLiteral("Other;%Title%")), QString());
}

TEST(KVNTimecodeTool, refusedArgumentsPrintTheUsageAndLeaveTheMovie)
{
    TIMECODE_TEST_NEEDS_TOOLS();
    auto& fixtures = TimecodeTestFixtures::shared();
    const QString movie = fixtures.movie(QStringLiteral("refused.mov"));
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Kept in memory and compared after all the runs, so one refused call that writes anything to
    // the movie is enough to fail the test.
    const QByteArray before = file.readAll();
    file.close();
    // The first two cases lack -m and -s, and the third ends in -s without a value, which must
    // count as missing too. "fast" converts to 0 and is therefore refused as a rate, while "one"
    // and "-5" fail the digits-only check on the start.
    const struct
    {
        QStringList arguments;
        const char* reason;
    } cases[] = {
        {{"-f", "25", "-d", "0", "-s", "90000"}, "Some parameters are missing"},
        {{"-f", "25", "-d", "0", "-m", movie}, "Some parameters are missing"},
        {{"-f", "25", "-d", "0", "-m", movie, "-s"}, "Some parameters are missing"},
        {{"-f", "25", "-d", "1", "-s", "90000", "-m", movie}, "Drop frame exists only at 23.976, 29.97 and 59.94 fps"},
        {{"-f", "fast", "-d", "0", "-s", "90000", "-m", movie}, "The frame rate must be a positive number"},
        {{"-f", "-25", "-d", "0", "-s", "90000", "-m", movie}, "The frame rate must be a positive number"},
        {{"-f", "25", "-d", "0", "-s", "one", "-m", movie}, "The start frame must be a whole number of frames"},
        {{"-f", "25", "-d", "0", "-s", "-5", "-m", movie}, "The start frame must be a whole number of frames"},
        // 256 hours at 25 fps: the record's 8-bit hours would wrap to 0.
        {{"-f", "25", "-d", "0", "-s", "23040000", "-m", movie}, "The start frame lies beyond 255 hours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ToolRun run = runTimecode(c.arguments);
        EXPECT_EQ(run.exitCode, 12);
        // The expected output is the reason line, one empty line and then the full usage, with
        // nothing before or after.
        EXPECT_EQ(run.output, QStringLiteral("ERROR: %1\n\n").arg(QLatin1String(c.reason)) + QString::fromUtf8(kUsage));
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST(KVNTimecodeTool, aFileThatIsNoMovieGivesTheMovieLayersError)
{
    TIMECODE_TEST_NEEDS_TOOLS();
    const QString text = TimecodeTestFixtures::shared().folder() + QStringLiteral("/notes.mov");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("These are notes of the shooting day, not a movie.\n");
    file.close();
    const ToolRun run = runTimecode({"-f", "25", "-d", "0", "-s", "90000", "-m", text});
    // The code comes from the movie layer and is passed through unchanged as the exit code.
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.output.startsWith(QLatin1String("ERROR: "))) << run.output.toStdString();
    // "ERROR: " and the line break make 8 characters, so a longer output means that a reason was
    // printed.
    EXPECT_GT(run.output.size(), 8);
    // The usage belongs to code 12 only; here the arguments were fine and the file was not.
    EXPECT_FALSE(run.output.contains(QLatin1String("SYNOPSIS")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("These are notes of the shooting day, not a movie.\n"));
}

TEST(KVNTimecodeTool, ATrackIsAddedBesideAnExistingOneWithNoLabel)
{
    TIMECODE_TEST_NEEDS_TOOLS();
    auto& fixtures = TimecodeTestFixtures::shared();
    const QString source = fixtures.movie(QStringLiteral("untimed.mov"));
    const QString movie = fixtures.folder() + QStringLiteral("/timed.mov");
    // ffmpeg does not replace an existing output file without being told to, so an old one is
    // removed first.
    QFile::remove(movie);
    // Copies the streams unchanged and has ffmpeg add a timecode track of its own at 10:00:00:00,
    // which the tool must leave in place.
    fixtures.run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", source, "-c", "copy", "-timecode", "10:00:00:00", movie});
    const ToolRun run = runTimecode({"-f", "25", "-d", "0", "-s", "90000", "-m", movie});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Both tracks: the tool's callers keep what was there.
    const QStringList timecodes =
        QString::fromUtf8(fixtures.run(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "d", "-show_entries",
                                                                   "stream_tags=timecode", "-of", "csv=p=0", movie}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The order matters as well: the existing track stays first and the new one follows it.
    EXPECT_EQ(timecodes, (QStringList{QStringLiteral("10:00:00:00"), QStringLiteral("01:00:00:00")}));
    // The track's label ('kgtt') holds the empty user data.
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The last match is taken as the label of the newly added track. A missing label gives -1 and
    // fails the check below, which also makes sure that four bytes can be read before the match.
    const qsizetype label = bytes.lastIndexOf("kgtt");
    ASSERT_GT(label, 4);
    // The four bytes before the type hold the atom's size as a big-endian number that includes its
    // own header. Four bytes of size and four of type make 8, so the label has no content.
    EXPECT_EQ(qFromBigEndian<quint32>(bytes.constData() + label - 4), 8u);
}
