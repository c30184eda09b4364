// The Final Cut Pro 7 XML writer over the exchange test library: every document passes xmllint
// and is read back with its XPath queries; the documented edge cases, the filter choice, the
// template checks, and the two mended faults (unescaped sidecar-like texts, placeholders in
// values expanded again).
#include "app/exchange/formats/KXFCP7XMLExporter.h"
#include "app/exchange/formats/tests/KXExchangeTestLibrary.h"
#include "model/KXCameraInfo.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

QString kxXmllint()
{
    // Empty when the tool is not on the search path; the tests that need it then skip themselves
    // instead of failing.
    return QStandardPaths::findExecutable(QStringLiteral("xmllint"));
}

// xmllint --noout on the document: empty when well-formed, else its complaint.
QString kxLint(const QString& document)
{
    const QString path = kxWriteTemporaryFile(QStringLiteral("clips.xml"), document);
    QProcess lint;
    lint.start(kxXmllint(), {QStringLiteral("--noout"), path});
    lint.waitForFinished(30000);
    // The document is appended to the complaint, so a failed comparison prints the text that
    // xmllint rejected.
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError()) + QStringLiteral("\n") + document;
}

// The string value of an XPath expression.
QString kxXPath(const QString& document, const QString& expression)
{
    const QString path = kxWriteTemporaryFile(QStringLiteral("clips.xml"), document);
    QProcess query;
    // Wrapping the expression in string() turns a missing node into an empty text instead of an
    // error, and lets count() come back as text such as "3".
    query.start(kxXmllint(), {QStringLiteral("--xpath"), QStringLiteral("string(%1)").arg(expression), path});
    query.waitForFinished(30000);
    QString out = QString::fromUtf8(query.readAllStandardOutput());
    // Drops the one line break that xmllint adds to its output. Trimming more would spoil values
    // made of white space, such as the single space expected for a missing reel.
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

// Switches on markers and the filter options together. Update behaviour 2 is written as "add"; the
// options test below uses 1, which gives "replaceoradd".
QVariantMap kxAllOptions()
{
    return {{QStringLiteral("exportCuePoints"), true},     {QStringLiteral("logToVideoConversion"), true},
            {QStringLiteral("logToLookConversion"), true}, {QStringLiteral("applyDSLRLumbrel"), true},
            {QStringLiteral("applySLumbrel"), true},       {QStringLiteral("updateBehavior"), 2}};
}

// The exporter works on the library's context, so the library is declared first and is destroyed
// last.
struct KXFCPFixture
{
    KXExchangeTestLibrary library;
    KXFCP7XMLExporter exporter;
    KXFCPFixture() { exporter.setManagedObjectContext(library.context); }
    // Passes versions and resources in the library's order, which the exporter pairs by position.
    // A refused export gives an empty optional, with the reason in the exporter's last error
    // message.
    std::optional<QString> write(const QVariantMap& options)
    {
        return exporter.fcpXmlForVideoVersionIDs(library.ids(library.versions), library.ids(library.resources),
                                                 library.binID(), options);
    }
};

// XPath counts from 1, so clip[1] is index 0 in the library's lists.
const char* const kxClip1 = "/xmeml/bin/children/clip[1]";
const char* const kxClip2 = "/xmeml/bin/children/clip[2]";
const char* const kxClip3 = "/xmeml/bin/children/clip[3]";

QString kxAt(const char* clip, const char* path)
{
    return QString::fromLatin1(clip) + QString::fromLatin1(path);
}

} // namespace

TEST(KXFCP7XMLExporter, WritesAWellFormedDocumentThatReadsBack)
{
    if (kxXmllint().isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    KXFCPFixture f;
    f.library.versions[0]->setInPoint(10);
    // The version's out point is inclusive and the written one exclusive, so 99 has to appear as
    // 100 below, while the in point stays 10.
    f.library.versions[0]->setOutPointInclusive(99);
    const std::optional<QString> document = f.write(kxAllOptions());
    ASSERT_TRUE(document);
    EXPECT_EQ(kxLint(*document), QString());
    EXPECT_EQ(kxXPath(*document, QStringLiteral("/xmeml/bin/name")), QStringLiteral("Day 1"));
    EXPECT_EQ(kxXPath(*document, QStringLiteral("/xmeml/bin/updatebehavior")), QStringLiteral("add"));
    EXPECT_EQ(kxXPath(*document, QStringLiteral("count(/xmeml/bin/children/clip)")), QStringLiteral("3"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/name")), QStringLiteral("A001C001"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/file/timecode/reel/name")), QStringLiteral("A001"));
    // The DSLR clip has no reel name; the element is written with one space instead of being left
    // empty.
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip3, "/file/timecode/reel/name")), QStringLiteral(" "));
    // Tab and line break are gone from the clip's own text; "&" and "<" are intact.
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/logginginfo/description")), QStringLiteral("FocussoftR&D <check>"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/in")), QStringLiteral("10"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/out")), QStringLiteral("100"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip2, "/in")), QStringLiteral("-1"));
    // An unset out point stays -1 and does not go through the step from inclusive to exclusive,
    // which would make it 0.
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip2, "/out")), QStringLiteral("-1"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip2, "/rate/ntsc")), QStringLiteral("TRUE"));
    // 23.976 is written as the whole timebase 24 with the ntsc flag; 25 is a true whole rate, so
    // its flag is FALSE.
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip2, "/rate/timebase")), QStringLiteral("24"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip3, "/rate/ntsc")), QStringLiteral("FALSE"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip3, "/rate/timebase")), QStringLiteral("25"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/file/timecode/frame")), QStringLiteral("86400"));
    // Comes from the flag that the library sets on its first clip.
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/logginginfo/good")), QStringLiteral("TRUE"));
    // Markers: frame 0 → in 1, out -1; frame 10 with 5 frames → 11 and 16; no name → "Marker".
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/marker[1]/name")), QStringLiteral("Marker"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/marker[1]/in")), QStringLiteral("1"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/marker[1]/out")), QStringLiteral("-1"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/marker[2]/name")), QStringLiteral("Boom & mic"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/marker[2]/in")), QStringLiteral("11"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/marker[2]/out")), QStringLiteral("16"));
    // Filters: LogC without grade → log to video, LogC with a look → the look, Cinestyle → DSLR.
    const char* const effect = "/media/video/track/clipitem/filter/effect/effectid";
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, effect)), QStringLiteral("com.korvane.fxplug.alexa.logc2video"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip2, effect)), QStringLiteral("com.korvane.fxplug.alexa.look"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip3, effect)), QStringLiteral("com.korvane.fxplug.dslr.cinestyle2video"));
    for (int i = 0; i < 3; ++i) {
        const QString url = kxXPath(*document, QStringLiteral("/xmeml/bin/children/clip[%1]/file/pathurl").arg(i + 1));
        // Python decodes the URL independently of the exporter. Getting the original path back
        // shows that the "&" and the spaces survived both the URL escaping and the XML escaping.
        const QString path =
            kxRunPython(QStringLiteral("import sys, urllib.parse\n"
                                       "print(urllib.parse.unquote(urllib.parse.urlparse(sys.argv[1]).path), end='')\n"),
                        {url});
        EXPECT_EQ(path, f.library.paths[i]) << url.toStdString();
    }
}

TEST(KXFCP7XMLExporter, OptionsChooseTheUpdateBehaviourMarkersAndFilters)
{
    if (kxXmllint().isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    KXFCPFixture f;
    // Options left out count as off: the first clip has two cue points and two clips have a log
    // colour space, yet neither markers nor filters are written.
    const std::optional<QString> plain = f.write({{QStringLiteral("updateBehavior"), 1}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(kxLint(*plain), QString());
    EXPECT_EQ(kxXPath(*plain, QStringLiteral("/xmeml/bin/updatebehavior")), QStringLiteral("replaceoradd"));
    EXPECT_EQ(kxXPath(*plain, QStringLiteral("count(//marker)")), QStringLiteral("0"));
    EXPECT_EQ(kxXPath(*plain, QStringLiteral("count(//filter)")), QStringLiteral("0"));
    // The look filter needs both log options; a Rec. 709 clip gets none whatever they say.
    f.library.clips[0]->setColorSpace(0);
    const std::optional<QString> logOnly = f.write({{QStringLiteral("logToVideoConversion"), true}});
    ASSERT_TRUE(logOnly);
    EXPECT_EQ(kxXPath(*logOnly, QStringLiteral("count(/xmeml/bin/children/clip[1]//filter)")), QStringLiteral("0"));
    // The second clip still has its look grade, but without the look option it falls back to the
    // plain LogC conversion.
    EXPECT_EQ(kxXPath(*logOnly, kxAt(kxClip2, "/media/video/track/clipitem/filter/effect/effectid")),
              QStringLiteral("com.korvane.fxplug.alexa.logc2video"));
}

TEST(KXFCP7XMLExporter, EscapesEveryTextAndFillsPlaceholdersInOnePass)
{
    if (kxXmllint().isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    KXFCPFixture f;
    auto camera = std::dynamic_pointer_cast<KXCameraInfo>(
        f.library.context->insertNewObjectForEntityForName(QStringLiteral("CameraInfo")));
    // "<", "&" and the quotes in the next value would break the markup if they were copied in
    // unescaped; xmllint and the query below check both the form and the value.
    camera->setSerialNumber(QStringLiteral("K1.71 <A&B>"));
    camera->setFirmwareVersion(QStringLiteral("SUP \"11\""));
    f.library.clips[0]->setCameraInfo(camera);
    // Text that looks like the template's own placeholders. If values were scanned again after
    // being filled in, filter markup and the clip name would replace parts of the comment; it has
    // to come back word for word.
    f.library.clips[0]->setComment(QStringLiteral("%%_FILTERS_%% and %%_CLIP_NAME_%%"));
    // The tab is removed, not turned into a space, so the name reads back as "A001C001".
    f.library.clips[0]->setName(QStringLiteral("A001\tC001"));
    const std::optional<QString> document = f.write(kxAllOptions());
    ASSERT_TRUE(document);
    EXPECT_EQ(kxLint(*document), QString());
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/comments/mastercomment1")), QStringLiteral("  K1.71 <A&B> SUP \"11\""));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/logginginfo/description")),
              QStringLiteral("%%_FILTERS_%% and %%_CLIP_NAME_%%"));
    EXPECT_EQ(kxXPath(*document, kxAt(kxClip1, "/name")), QStringLiteral("A001C001"));
}

TEST(KXFCP7XMLExporter, RefusesBrokenTemplatesAndMissingInput)
{
    KXFCPFixture f;
    // The first text has no clip element and the second has two, and both give the first message:
    // the template must hold exactly one. In the third the clip is opened but not closed, which
    // gives the second message.
    const struct
    {
        const char* text;
        const char* message;
    } templates[] = {
        {"<xmeml><bin><children></children></bin></xmeml>", "couldn't parse1 fcpxml template"},
        {"<a><clip id=\"1\"></clip><clip id=\"2\"></clip></a>", "couldn't parse1 fcpxml template"},
        {"<a><clip id=\"1\"></a>", "couldn't parse2 fcpxml template"},
    };
    for (const auto& broken : templates) {
        // The template stays in the exporter until it is replaced, so the message read after each
        // export belongs to the text set here.
        f.exporter.setTemplateString(QString::fromLatin1(broken.text));
        EXPECT_FALSE(f.write({}));
        EXPECT_EQ(f.exporter.lastErrorMessage(), QString::fromLatin1(broken.message));
    }
    // A null string brings back the exporter's own template. Without this step the last broken one
    // would still be in place, and the checks below would not get as far as their input.
    f.exporter.setTemplateString(QString());
    // A list that is not given at all is refused, unlike an empty one, which exports normally at
    // the end of this test.
    EXPECT_FALSE(f.exporter.fcpXmlForVideoVersionIDs(std::nullopt, QList<KPManagedObjectID>(), f.library.binID()));
    EXPECT_EQ(f.exporter.lastErrorMessage(), QStringLiteral("can't create fcpxml from nothing"));
    // Three versions against no resources: the lists are paired by position, so unequal lengths
    // are refused.
    EXPECT_FALSE(f.exporter.fcpXmlForVideoVersionIDs(f.library.ids(f.library.versions), QList<KPManagedObjectID>(),
                                                     f.library.binID()));
    EXPECT_EQ(f.exporter.lastErrorMessage(),
              QStringLiteral("can't create fcpxml with [videoResourceIDs count] != [videoVersionIDs count]"));
    // Empty lists: the head directly followed by the tail.
    const std::optional<QString> empty =
        f.exporter.fcpXmlForVideoVersionIDs(QList<KPManagedObjectID>(), QList<KPManagedObjectID>(), f.library.binID());
    ASSERT_TRUE(empty);
    // With no clips nothing is written between the two halves of the template, so the opening and
    // closing tags have to touch.
    EXPECT_TRUE(empty->contains(QStringLiteral("<children></children>")));
}
