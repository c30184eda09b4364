// The IRCP writer over a library of two ALEXA LogC clips with looks, a Cinestyle clip and a DPX
// sequence: the project passes xmllint and reads back with XPath; the shots' frames and
// positions, the grading rules, the refused inputs and the text helpers.
#include "app/exchange/formats/KXIRCPExporter.h"
#include "app/exchange/formats/tests/KXIRCPLibrary.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// An empty result means the tool was not found on the PATH. The tests that read the project back
// skip themselves on that.
QString kxIrcpXmllint()
{
    return QStandardPaths::findExecutable(QStringLiteral("xmllint"));
}

// Returns an empty string when xmllint exits with 0, otherwise its messages followed by the whole
// document. Comparing the result with QString() therefore prints both the complaint and the text
// it is about.
QString kxIrcpLint(const QString& document)
{
    const QString path = kxWriteTemporaryFile(QStringLiteral("project.ircp"), document);
    QProcess lint;
    lint.start(kxIrcpXmllint(), {QStringLiteral("--noout"), path});
    lint.waitForFinished(30000);
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError()) + QStringLiteral("\n") + document;
}

// The string values of the XPath expressions, one query each.
QStringList kxIrcpXPath(const QString& document, const QStringList& expressions)
{
    // The document is written once and the same file serves every query below.
    const QString path = kxWriteTemporaryFile(QStringLiteral("project.ircp"), document);
    QStringList values;
    for (const QString& expression : expressions) {
        QProcess query;
        // string() gives the text of the first node that matches and an empty string when none
        // does, so a missing element and an empty one read the same here.
        query.start(kxIrcpXmllint(), {QStringLiteral("--xpath"), QStringLiteral("string(%1)").arg(expression), path});
        query.waitForFinished(30000);
        QString out = QString::fromUtf8(query.readAllStandardOutput());
        // A newline printed after the value is cut, and no more than that one. Spaces around the
        // value still count in a comparison.
        if (out.endsWith(QLatin1Char('\n')))
            out.chop(1);
        values.append(out);
    }
    return values;
}

// The same field of every shot.
QStringList kxIrcpShots(const QString& document, const char* field, int count = 4)
{
    QStringList expressions;
    // XPath counts from 1 while the library's lists count from 0, so shot[1] is versions[0] and
    // shot[4] is the DPX sequence.
    for (int i = 1; i <= count; ++i)
        expressions.append(QStringLiteral("/ircp/project/timeline/shot[%1]/%2").arg(i).arg(QLatin1StringView(field)));
    return kxIrcpXPath(document, expressions);
}

// In order, the flags allow the log LUT for the LogC clips, the Cinestyle LUT and the LUTs of the
// clips' looks.
QVariantMap kxIrcpOptions(bool lumbrel, bool cinestyle, bool looks)
{
    return {{QStringLiteral("includeLumbrel"), lumbrel},
            {QStringLiteral("includeCinestyle"), cinestyle},
            {QStringLiteral("includeAlexaLooks"), looks}};
}

// A library and an exporter for one case, so that a changed clip, version or template does not
// reach the next case. The exporter is declared after the library and is therefore destroyed
// first, while the library that gave it the context still exists.
struct KXIRCPFixture
{
    KXIRCPLibrary library;
    KXIRCPExporter exporter;
    KXIRCPFixture() { exporter.setManagedObjectContext(library.context); }
    // Exports all versions of the library, paired by index with its resources. A refusal comes
    // back as an empty optional, with the reason in the exporter's lastErrorMessage().
    std::optional<QString> write(const QVariantMap& options = kxIrcpOptions(true, true, true))
    {
        return exporter.ircpXmlForVideoVersionIDs(library.ids(library.versions), library.ids(library.resources),
                                                  library.binID(), options);
    }
};

} // namespace

// The clips last 100, 50, 25 and 10 frames. Laid end to end they start at 0, 100, 100 + 50 = 150
// and 150 + 25 = 175. No version has points here, so the end frame is the duration less one.
TEST(KXIRCPExporter, LaysTheShotsEndToEndInAWellFormedProject)
{
    if (kxIrcpXmllint().isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    KXIRCPFixture f;
    // The library appends the sequence's resource even when creating it gave nothing, so a null
    // one has to be caught before the export.
    ASSERT_TRUE(f.library.resources[3]) << "the DPX sequence is a resource";
    const std::optional<QString> document = f.write();
    ASSERT_TRUE(document) << f.exporter.lastErrorMessage().toStdString();
    // The queries below mean something only if the document parses, so the test ends here when it
    // does not.
    ASSERT_EQ(kxIrcpLint(*document), QString());
    EXPECT_EQ(kxIrcpShots(*document, "position"), (QStringList{"0", "100", "150", "175"}));
    EXPECT_EQ(kxIrcpShots(*document, "startframe"), (QStringList{"0", "0", "0", "0"}));
    EXPECT_EQ(kxIrcpShots(*document, "endframe"), (QStringList{"99", "49", "24", "9"}));
    // The sequence's resource was made from "A001_1-10####.dpx". The project names it without the
    // frame range and with the four hashes shortened to one. The "&" of the first name reads back
    // plain because the XML parser decodes it.
    EXPECT_EQ(kxIrcpShots(*document, "filename"),
              (QStringList{"A001C001_R&D take.mov", "A001C002.mov", "DSLR_0001.mov", "A001_#.dpx"}));
    // The media folder's path holds "&" and a space; it reaches the project as it is.
    EXPECT_EQ(kxIrcpShots(*document, "folder"),
              (QStringList{f.library.media, f.library.media, f.library.media, f.library.media + QStringLiteral("/DPX")}));
    // The third clip has no reel name and must give an empty element text. The sequence's reel is
    // left out of the check.
    EXPECT_EQ(kxIrcpShots(*document, "reel", 3), (QStringList{"A001", "A001", ""}));
    // The seconds shown are the length of the whole timeline: 100 + 50 + 25 + 10 = 185 frames, and
    // 185 / 25 = 7.40.
    EXPECT_EQ(kxIrcpXPath(*document, {"/ircp/project/@name", "/ircp/project/settings/fps",
                                      "/ircp/project/settings/dropframe", "/ircp/project/settings/secondsshown"}),
              (QStringList{"Day 1", "25.000000", "0", "7.40"}));
}

// With an in point, the end frame expected is one past the last frame used: 10 to 59 inclusive
// gives 60, and 60 - 10 = 50 frames. With no points at all it is the last frame itself, 99, while
// the shot still takes up 100 frames on the timeline.
TEST(KXIRCPExporter, TakesTheShotFramesFromTheVersionsPoints)
{
    if (kxIrcpXmllint().isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    struct Case
    {
        std::optional<qint64> in, out;
        const char* start;
        const char* end;
        // The second shot begins where the first one stops, so its position shows how many frames
        // were counted for the first.
        const char* nextPosition;
    };
    // An in point alone runs to the clip's last frame, never backwards.
    // Points never set are stored as nothing, which counts as -1.
    const Case cases[] = {{10, 59, "10", "60", "50"},
                          {10, -1, "10", "100", "90"},
                          {10, std::nullopt, "10", "100", "90"},
                          {-1, -1, "0", "99", "100"},
                          {std::nullopt, std::nullopt, "0", "99", "100"}};
    for (const Case& c : cases) {
        KXIRCPFixture f;
        f.library.versions[0]->setInPoint(c.in);
        f.library.versions[0]->setOutPointInclusive(c.out);
        const std::optional<QString> document = f.write();
        ASSERT_TRUE(document);
        // An unset point is printed as -2 on failure, because -1 is itself one of the values
        // tried.
        EXPECT_EQ(kxIrcpXPath(*document, {"/ircp/project/timeline/shot[1]/startframe", "/ircp/project/timeline/shot[1]/endframe",
                                          "/ircp/project/timeline/shot[2]/position"}),
                  (QStringList{c.start, c.end, c.nextPosition}))
            << "in " << c.in.value_or(-2) << " out " << c.out.value_or(-2);
    }
}

// A look LUT is named after the clip's look, so "Day/Night" is expected as "Day_Night.cube". The
// sequence stays without a LUT under every set of options.
TEST(KXIRCPExporter, ChoosesEachShotsLUTByTheOptions)
{
    if (kxIrcpXmllint().isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    const QString lumbrel = KXIRCPExporter::lumbrelLUTName;
    const QString cinestyle = KXIRCPExporter::cinestyleLUTName;
    struct Case
    {
        QVariantMap options;
        // Clears the look name of the first clip only. The second keeps "My Look", which shows
        // that the fallback is decided clip by clip.
        bool dropLookName;
        QStringList luts;
    };
    const Case cases[] = {
        // The look wins over the log LUT.
        {kxIrcpOptions(true, true, true), false, {"Day_Night.cube", "My_Look.cube", cinestyle, ""}},
        {kxIrcpOptions(true, false, false), false, {lumbrel, lumbrel, "", ""}},
        {kxIrcpOptions(false, true, false), false, {"", "", cinestyle, ""}},
        {kxIrcpOptions(false, false, true), false, {"Day_Night.cube", "My_Look.cube", "", ""}},
        // Without a look name a graded LogC clip gets the log LUT, or nothing.
        {kxIrcpOptions(true, false, true), true, {lumbrel, "My_Look.cube", "", ""}},
        {kxIrcpOptions(false, false, true), true, {"", "My_Look.cube", "", ""}},
        {kxIrcpOptions(false, false, false), false, {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        KXIRCPFixture f;
        if (c.dropLookName)
            f.library.clips[0]->setLookName(QString());
        const std::optional<QString> document = f.write(c.options);
        ASSERT_TRUE(document);
        // The options change which shots carry a LUT, so the markup is checked again for each set.
        EXPECT_EQ(kxIrcpLint(*document), QString());
        EXPECT_EQ(kxIrcpShots(*document, "grading/layer/lut"), c.luts) << c.luts.join(QLatin1Char(',')).toStdString();
        const QStringList sources = kxIrcpShots(*document, "grading/layer/source");
        // A source is expected exactly where a LUT is. The library's constructor does not add the
        // sequence to its paths, but the sequence has no LUT in any case, so its path is never
        // looked up.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(sources[i], c.luts[i].isEmpty() ? QString() : QFileInfo(f.library.paths.value(i)).fileName());
    }
}

// The look name "Day/Night" alone is not enough for a look LUT. With the proxy and the version's
// grade gone, the first clip falls back to the log LUT, while the second keeps its look.
TEST(KXIRCPExporter, AClipWithoutAGradeProxyGetsNoLookLUT)
{
    if (kxIrcpXmllint().isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    KXIRCPFixture f;
    // The proxy sits in the shared synchronizer under the grade's uid, apart from the version's
    // own link to the grade, so the two are removed separately.
    KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(nullptr, f.library.firstGrade->uid());
    f.library.versions[0]->setVersionGrade(nullptr);
    const std::optional<QString> document = f.write(kxIrcpOptions(true, false, true));
    ASSERT_TRUE(document);
    EXPECT_EQ(kxIrcpShots(*document, "grading/layer/lut", 2),
              (QStringList{KXIRCPExporter::lumbrelLUTName, QStringLiteral("My_Look.cube")}));
}

// Nothing is read back here, so this test runs without xmllint too. The messages are compared in
// full, and a changed wording in the exporter shows up as a failure.
TEST(KXIRCPExporter, RefusesWhatItCannotWrite)
{
    struct Case
    {
        const char* what;
        // Prepares the fixture if the case needs it and returns what the exporter gave, which must
        // be empty.
        std::function<std::optional<QString>(KXIRCPFixture&)> run;
        const char* message;
    };
    const auto ids = [](KXIRCPFixture& f) { return f.library.ids(f.library.versions); };
    const auto resources = [](KXIRCPFixture& f) { return f.library.ids(f.library.resources); };
    const Case cases[] = {
        {"no versions",
         [&](KXIRCPFixture& f) {
             return f.exporter.ircpXmlForVideoVersionIDs(std::nullopt, resources(f), f.library.binID(), {});
         },
         "can't create ircp from nothing"},
        {"no folder", [&](KXIRCPFixture& f) { return f.exporter.ircpXmlForVideoVersionIDs(ids(f), resources(f), {}, {}); },
         "can't create ircp from nothing"},
        {"lists of two lengths",
         [&](KXIRCPFixture& f) {
             // mid(1) leaves out the first resource, which makes three resource IDs against four
             // version IDs.
             return f.exporter.ircpXmlForVideoVersionIDs(ids(f), resources(f).mid(1), f.library.binID(), {});
         },
         "can't create ircp with [videoResourceIDs count] != [videoVersionIDs count]"},
        {"an empty list",
         [&](KXIRCPFixture& f) {
             // Both lists are given and their lengths agree at 0, so neither the check for missing
             // lists nor the one for unequal lengths may answer first.
             return f.exporter.ircpXmlForVideoVersionIDs(QList<KPManagedObjectID>(), QList<KPManagedObjectID>(),
                                                         f.library.binID(), {});
         },
         "can't export ircp for 0 clips"},
        {"no shot in the template",
         [&](KXIRCPFixture& f) {
             // This template has no shot element to find, which is the first of two template
             // errors, told apart by the digit in the message.
             f.exporter.setTemplateString(QStringLiteral("<ircp/>"));
             return f.write();
         },
         "couldn't parse1 ircp template"},
        {"an unclosed shot",
         [&](KXIRCPFixture& f) {
             // Here the opening tag is present but its closing tag is not, which is the second
             // template error.
             f.exporter.setTemplateString(QStringLiteral("<ircp><shot></ircp>"));
             return f.write();
         },
         "couldn't parse2 ircp template"},
        {"clips without a rate",
         [&](KXIRCPFixture& f) {
             // All four clips have to lose their rate, since one clip with a rate is enough to set
             // the project's.
             for (const KXVideoClipRef& clip : f.library.clips)
                 clip->setFps(0.0);
             return f.write();
         },
         "The clips have no frame rate"},
    };
    for (const Case& c : cases) {
        KXIRCPFixture f;
        EXPECT_FALSE(c.run(f)) << c.what;
        EXPECT_EQ(f.exporter.lastErrorMessage(), QString::fromLatin1(c.message)) << c.what;
    }
}

// The first clip's rate of 0 is passed over and a later clip supplies 25. The first shot keeps its
// 100 frames, so the length is still 185 / 25 = 7.40 seconds.
TEST(KXIRCPExporter, TakesTheBaseRateFromTheFirstClipThatHasOne)
{
    if (kxIrcpXmllint().isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    KXIRCPFixture f;
    f.library.clips[0]->setFps(0.0);
    const std::optional<QString> document = f.write();
    ASSERT_TRUE(document);
    EXPECT_EQ(kxIrcpXPath(*document, {"/ircp/project/settings/fps", "/ircp/project/settings/secondsshown"}),
              (QStringList{"25.000000", "7.40"}));
}

// The values inserted look like markup and like placeholders themselves. If the writer searched
// text it had already filled in, the name in the project would come back with a file name in the
// middle.
TEST(KXIRCPExporter, FillsEachPlaceholderOnceWithEscapedValues)
{
    if (kxIrcpXmllint().isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    KXIRCPFixture f;
    f.library.bin->setName(QStringLiteral("<Day \"1\"> %%_FILE_NAME_%% & co"));
    // The same trap from the other side: a shot's value shaped like a placeholder must survive
    // whether the shots or the rest of the project are filled first.
    f.library.clips[0]->timecodeRange()->setReelName(QStringLiteral("%%_SECONDS_SHOWN_%%"));
    const std::optional<QString> document = f.write();
    ASSERT_TRUE(document);
    ASSERT_EQ(kxIrcpLint(*document), QString());
    EXPECT_EQ(kxIrcpXPath(*document, {"/ircp/project/@name", "/ircp/project/timeline/shot[1]/reel"}),
              (QStringList{"<Day \"1\"> %%_FILE_NAME_%% & co", "%%_SECONDS_SHOWN_%%"}));
}

TEST(KXIRCPExporter, TextHelpers)
{
    // In these cases a run of hashes with text after it becomes one hash, and a run at the end
    // disappears. "A##B###" has one of each and gives "A#B".
    const std::pair<const char*, const char*> hashes[] = {{"A_####.dpx", "A_#.dpx"}, {"A_#", "A_"},     {"##", ""}, {"", ""},
                                                          {"A##B###", "A#B"},        {"plain", "plain"}};
    for (const auto& [in, out] : hashes)
        EXPECT_EQ(KXIRCPExporter::shortenHashes(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;

    // Both occurrences are replaced, not just the first.
    EXPECT_EQ(KXIRCPExporter::saveReplace(QStringLiteral("%%_A_%%"), QStringLiteral("x"), QStringLiteral("%%_A_%%-%%_A_%%")),
              QStringLiteral("x-x"));
    // A missing value counts as empty text: the placeholder goes away and does not stay in the
    // document.
    EXPECT_EQ(KXIRCPExporter::saveReplace(QStringLiteral("%%_A_%%"), std::nullopt, QStringLiteral("[%%_A_%%]")),
              QStringLiteral("[]"));

    // Each unfit character becomes one underscore, and neighbours are not merged. "../../evil"
    // keeps its dots but loses both slashes, so ".._.._evil" is a single file name that cannot
    // lead into another folder.
    const std::pair<QString, QString> looks[] = {
        {"My Look", "My_Look"}, {"Day/Night", "Day_Night"},       {"../../evil", ".._.._evil"},
        {"a\\b:c", "a_b_c"},    {"Night\tnoir\n", "Night_noir_"}, {QStringLiteral("nul") + QChar(0) + "x", "nul_x"}};
    for (const auto& [in, out] : looks)
        EXPECT_EQ(KXIRCPExporter::lookFileBaseName(in), out) << in.toStdString();
}

// The files are "0001.dpx" to "0005.dpx", with no text before the number. Once the range "1-5" is
// dropped and the hashes are shortened, "#.dpx" is all that remains.
TEST(KXIRCPExporter, ASequenceOfBareFrameNumbersIsNamedByItsHashAlone)
{
    if (kxIrcpXmllint().isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    KXIRCPFixture f;
    const QString frames = QDir(f.library.media).absoluteFilePath(QStringLiteral("NUMBERS"));
    QDir().mkpath(frames);
    for (int frame = 1; frame <= 5; ++frame) {
        // Pads the number to four digits, to agree with the four hashes in the path below.
        QFile out(QDir(frames).filePath(QStringLiteral("%1.dpx").arg(frame, 4, 10, QLatin1Char('0'))));
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray(200, 'd'));
    }
    const KXVideoResourceRef resource = XMManagedObjectContext::insertNewResourceWithPath(
        f.library.context, QDir(frames).filePath(QStringLiteral("1-5####.dpx")), true);
    ASSERT_TRUE(resource);
    // The new resource takes the old one's place for the same clip and at the same index, so the
    // lists still pair up and the sequence remains shot 4.
    resource->setOwner(f.library.clips[3]);
    f.library.resources[3] = resource;
    const std::optional<QString> document = f.write();
    ASSERT_TRUE(document);
    EXPECT_EQ(kxIrcpXPath(*document, {"/ircp/project/timeline/shot[4]/filename", "/ircp/project/timeline/shot[4]/folder"}),
              (QStringList{"#.dpx", frames}));
}
