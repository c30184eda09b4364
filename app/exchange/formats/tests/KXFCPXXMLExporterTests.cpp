// The FCP X XML writers over the exchange test library: documents pass xmllint and a python3
// ElementTree check of identifiers, references and time values; the grade templates (one per
// distinct grade, saturation included, safe and unique names inside the templates folder), the
// legacy layout, the one-pass placeholders and the failure paths.
#include "app/exchange/formats/KXFCPXXMLExporter.h"
#include "app/exchange/formats/tests/KXExchangeTestLibrary.h"
#include "inputdevice/KIDAlexaFCPXFilterSidecarFile.h"
#include "jobs/engine/fcpxml/KXGeneralFCPXXMLExporter.h"

#include <QDirIterator>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Empty when the tool is not on the search path; the tests use that to skip or to leave out their
// XML checks.
QString kxFcpxXmllint()
{
    return QStandardPaths::findExecutable(QStringLiteral("xmllint"));
}

// xmllint --noout: empty when well-formed, else its complaint and the document.
QString kxFcpxLint(const QString& document)
{
    const QString path = kxWriteTemporaryFile(QStringLiteral("clips.fcpxml"), document);
    QProcess lint;
    lint.start(kxFcpxXmllint(), {QStringLiteral("--noout"), path});
    lint.waitForFinished(30000);
    // Success is a null string, so callers compare with QString(). On failure the document follows
    // the complaint, and the test log then shows the text that the reported positions refer to.
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError()) + QStringLiteral("\n") + document;
}

QString kxFcpxXPath(const QString& document, const QString& expression)
{
    const QString path = kxWriteTemporaryFile(QStringLiteral("clips.fcpxml"), document);
    QProcess query;
    query.start(kxFcpxXmllint(), {QStringLiteral("--xpath"), expression, path});
    query.waitForFinished(30000);
    QString out = QString::fromUtf8(query.readAllStandardOutput());
    // xmllint ends its result with a line break of its own. Only that one is removed, not all
    // white space, because the tests compare values in which blanks and line breaks count, such as
    // a clip name that starts with a space.
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

// Identifiers r1 … rN in document order, every reference naming one of them, every time "0s"
// or "a/bs"; prints "ok" or what is wrong.
const char* const kxCheckScript = R"(
import re, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
ids = [e.get('id') for e in root.iter() if e.get('id') is not None]
problems = []
if ids != ['r%d' % (i + 1) for i in range(len(ids))]:
    problems.append('ids %s' % ids)
for e in root.iter():
    for key in ('ref', 'format'):
        if e.get(key) is not None and e.get(key) not in ids:
            problems.append('dangling %s %s' % (key, e.get(key)))
    for key in ('start', 'duration', 'offset', 'tcStart'):
        value = e.get(key)
        if value is not None and value != '0s' and not re.fullmatch(r'\d+/\d+s', value):
            problems.append('time %s=%s' % (key, value))
print('ok' if not problems else '\n'.join(problems))
)";

QString kxFcpxCheck(const QString& document)
{
    QString error;
    const QString out =
        kxRunPython(QString::fromLatin1(kxCheckScript), {kxWriteTemporaryFile(QStringLiteral("c.fcpxml"), document)}, &error);
    // A script that fails before printing, for instance on a document it cannot parse, leaves the
    // output empty. The error text is returned in its place, so the comparison with "ok" fails
    // with the reason in view.
    return out.trimmed().isEmpty() ? error : out.trimmed();
}

// Turns on keywords, markers, metadata and the four effect switches together, so one export has to
// number and order all of these parts in the same document.
QVariantMap kxFcpxAllOptions()
{
    QVariantMap options;
    for (const QString& key :
         {KXFCPXXMLExporterBasicKeywords, KXFCPXXMLExporterSingleFrameCuePoints, KXFCPXXMLExporterMultiFrameCuePoints,
          KXFCPXXMLExporterMarkRejected, KXFCPXXMLExporterAddMetadata, KXFCPXXMLExporterApplyLumbrel,
          KXFCPXXMLExporterApplyTavrel, KXFCPXXMLExporterApplyDSLRLumbrel, KXFCPXXMLExporterApplySLumbrel})
        options.insert(key, true);
    // This option takes a number, not a boolean. With 1, the slate text goes in front of the clip
    // name, as in "12-A-3 A001C001".
    options.insert(KXFCPXXMLExporterAddSlateInfoToClipName, 1);
    return options;
}

// Every file under the folder, relative to it, sorted.
QStringList kxFcpxTree(const QString& folder)
{
    QStringList files;
    // Hidden and system files are included so that a stray dot file would be noticed. Folders are
    // not listed, so an empty one leaves no trace in the result.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
        files.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator gives no fixed order, and the tests compare whole lists.
    files.sort();
    return files;
}

// Holds what one export needs: the library, a fresh templates folder and the grades added by the
// test. The two write overloads run the exporter over all versions of the library at the time of
// the call, so clips added in between are part of the next document.
struct KXFCPXFixture
{
    KXExchangeTestLibrary library;
    QString templates = KPFolders::makeTemporaryFolder(QStringLiteral("clip-grades"));
    // The grades whose proxies were handed to the shared synchronizer; the destructor goes through
    // this list.
    QList<KXGradeRef> grades;
    KXFCPXFixture() {}
    ~KXFCPXFixture()
    {
        // The synchronizer is shared and outlives the fixture, so each registered proxy is taken
        // out again and cannot reach a later test. The members are destroyed after this body, so
        // the grades and their uids are still valid here.
        for (const KXGradeRef& grade : std::as_const(grades))
            KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(nullptr, grade->uid());
    }
    // Context and templates path are set on each call, so a test may change the templates member
    // between two exports. The exporter comes from the caller when its template names, its last
    // error or its alerts are needed afterwards.
    std::optional<QString> write(KXFCPXXMLExporter& exporter, const QVariantMap& options)
    {
        exporter.setManagedObjectContext(library.context);
        exporter.setClipGradeTemplatesPath(templates);
        // Versions and resources are parallel lists: the exporter refuses them when their counts
        // differ.
        return exporter.fcpXmlForVideoVersionIDs(library.ids(library.versions), library.ids(library.resources),
                                                 library.binID(), options);
    }
    // For tests that need only the document; the exporter is gone when the call returns.
    std::optional<QString> write(const QVariantMap& options)
    {
        KXFCPXXMLExporter exporter;
        return write(exporter, options);
    }
    // A LogC clip whose version has an ALEXA look grade of the name.
    std::shared_ptr<KIDAlexaLookGradeProxy> addGradedClip(const QString& name, float red, float saturation)
    {
        // The current clip count goes into the names, so clips added one after another never share
        // one, even when their grades do.
        library.addClip(QStringLiteral("G%1").arg(library.clips.size()), QStringLiteral("G%1.mov").arg(library.clips.size()),
                        1, 24.0, 1000, QStringLiteral("A002"));
        const KXGradeRef grade =
            XMManagedObjectContext::insertNewGradeWithName(library.context, name, QStringLiteral("AlexaLookGrade"));
        // Relies on addClip having put the new version at the end of the list.
        library.versions.last()->setVersionGrade(grade);
        auto proxy = std::make_shared<KIDAlexaLookGradeProxy>();
        proxy->setPrinterLights(KURGBTriple::tripleWithRed(red, 0.0f, 0.0f));
        proxy->setSaturation(saturation);
        library.context->save();
        // The grade object carries the name, the proxy carries the numbers. The two are tied
        // together only by the uid under which the proxy is registered here.
        KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(proxy, grade->uid());
        grades.append(grade);
        return proxy;
    }
};

} // namespace

TEST(KXFCPXXMLExporter, WritesBothLayoutsThatReadBack)
{
    if (kxFcpxXmllint().isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    KXFCPXFixture f;
    // Only the in point is set, and no out point, to reach the case in which the end has to come
    // from the clip's length.
    f.library.versions[0]->setInPoint(10);
    f.library.versions[0]->setCaption(QStringLiteral("caption"));
    f.library.clips[2]->setRating(1);
    // A known frame size for each clip leaves the frame rate as the difference between formats,
    // which gives the three formats counted below.
    for (const KXVideoClipRef& clip : std::as_const(f.library.clips)) {
        clip->setPixelWidth(1920);
        clip->setPixelHeight(1080);
    }
    const std::optional<QString> document = f.write(kxFcpxAllOptions());
    ASSERT_TRUE(document);
    // Has to come before the queries: on a malformed document they would return empty strings and
    // hide the real cause.
    ASSERT_EQ(kxFcpxLint(*document), QString());
    EXPECT_EQ(kxFcpxCheck(*document), QStringLiteral("ok"));
    // Three formats (24, 23.976, 25), the DSLR effect, the fixed look for the ungraded LogC
    // clip, and the clip grade "Look".
    EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("count(//resources/format)")), QStringLiteral("3"));
    EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("string(//resources/effect[1]/@name)")), QStringLiteral("DSLRLumbrel"));
    EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("string(//resources/effect[2]/@name)")), QStringLiteral("Alexa Tavrel"));
    EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("string(//resources/effect[3]/@uid)")),
              QStringLiteral("~/Effects.localized/Alexa Clip Grades/Look/Look.moef"));
    EXPECT_EQ(kxFcpxTree(f.templates), QStringList{QStringLiteral("Look/Look.moef")});
    // Identifiers run through the resources in order: the formats take r1 to r3, the DSLR effect
    // r4, the fixed look r5 and the clip grade r6. The second clip must point to its own grade,
    // not to the fixed look.
    EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("string(//media[2]//filter/@ref)")), QStringLiteral("r6"));
    EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("string(//media[3]//filter/@name)")), QStringLiteral("DSLRLumbrel"));
    // In point set alone: the range runs to the clip's last frame.
    EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("string(//ref-clip[1]/keyword[@value='In-Out']/@duration)")),
              QStringLiteral("38/24s"));
    EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("string(//ref-clip[1]/keyword[3]/@value)")),
              QStringLiteral("Boom & mic"));
    EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("string(//ref-clip[1]/marker/@value)")), QStringLiteral("Marker"));
    // The first clip has its rating from the library; the third was given 1 above, which is
    // written as a reject.
    EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("string(//ref-clip[1]/rating/@value)")), QStringLiteral("favorite"));
    EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("string(//ref-clip[3]/rating/@value)")), QStringLiteral("reject"));
    // The caption is put in front of the comment with a colon. The tab, the line break, the
    // ampersand and the angle brackets must come back unchanged after escaping and parsing.
    EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("string(//ref-clip[1]/note)")),
              QStringLiteral("caption: Focus\tsoft\nR&D <check>"));
    EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("string(//ref-clip[1]/@name)")), QStringLiteral("12-A-3 A001C001"));
    // Without slate information the separating space is still written, so the name begins with a
    // blank.
    EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("string(//ref-clip[2]/@name)")), QStringLiteral(" A001C002"));
    EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("count(//media[1]//metadata/md)")), QStringLiteral("4"));
    // Two spellings of the ampersand in the file URL are accepted, percent-encoded or as an XML
    // entity. The space must be %20 in both.
    EXPECT_TRUE(document->contains(QStringLiteral("A001C001_R%26D%20take.mov")) ||
                document->contains(QStringLiteral("A001C001_R&amp;D%20take.mov")));

    // The legacy layout, a fresh templates folder.
    f.templates = KPFolders::makeTemporaryFolder(QStringLiteral("clip-grades"));
    KXFCPXXMLExporterLegacy legacy;
    const std::optional<QString> old = f.write(legacy, kxFcpxAllOptions());
    ASSERT_TRUE(old);
    ASSERT_EQ(kxFcpxLint(*old), QString());
    EXPECT_EQ(kxFcpxCheck(*old), QStringLiteral("ok"));
    // The search text has no closing bracket, so it finds the element with attributes as well as
    // without. The name of the element is added to the message because the loop shares one
    // expectation.
    for (const char* element : {"media", "sequence", "spine", "ref-clip", "metadata"})
        EXPECT_FALSE(old->contains(QStringLiteral("<") + QLatin1StringView(element))) << element;
    // A clip refers to its asset directly in this layout. Three formats and three effects take r1
    // to r6, so the first asset is r7.
    EXPECT_EQ(kxFcpxXPath(*old, QStringLiteral("string(//event/clip[1]/video/@ref)")), QStringLiteral("r7"));
    // Checks the order of the children, not only their presence: the filter must be the very next
    // element after the rating.
    EXPECT_EQ(kxFcpxXPath(*old, QStringLiteral("local-name(//event/clip[3]/rating/following-sibling::*[1])")),
              QStringLiteral("filter"));
    // In the first folder the name Look would already be taken and the template would get a
    // number. In the fresh one it keeps its plain name.
    EXPECT_EQ(kxFcpxTree(f.templates), QStringList{QStringLiteral("Look/Look.moef")});
}

TEST(KXFCPXXMLExporter, OneTemplatePerDistinctGrade)
{
    KXFCPXFixture f;
    f.library.versions[1]->setVersionGrade(nullptr); // the library's own grade out of the way
    // An entry of any content already under the name takes it.
    QDir(f.templates).mkpath(QStringLiteral("Other"));
    // This clip and the 49 after it have separate grade objects with equal numbers, so sharing one
    // template must come from comparing the values, not from the identity of the grade.
    const auto first = f.addGradedClip(QStringLiteral("Day/Night"), 0.1f, 1.0f);
    for (int i = 0; i < 49; ++i)
        f.addGradedClip(QStringLiteral("Day/Night"), 0.1f, 1.0f);
    f.addGradedClip(QStringLiteral("Day/Night"), 0.2f, 1.0f); // other printer lights
    f.addGradedClip(QStringLiteral("Day/Night"), 0.1f, 0.5f); // other saturation only
    f.addGradedClip(QStringLiteral("Other"), 0.3f, 1.0f);
    KXFCPXXMLExporter exporter;
    const std::optional<QString> document = f.write(exporter, kxFcpxAllOptions());
    ASSERT_TRUE(document);
    // The slash becomes an underscore. The first grade of a name keeps it plain, and the next
    // different ones get 1 and 2. "Other" starts at 1 because the empty folder made above already
    // holds the name.
    EXPECT_EQ(exporter.clipGradeTemplateNames(), (QStringList{QStringLiteral("Day_Night"), QStringLiteral("Day_Night 1"),
                                                              QStringLiteral("Day_Night 2"), QStringLiteral("Other 1")}));
    // The list is sorted by path, and a space sorts before a slash, so "Day_Night 1/" and
    // "Day_Night 2/" come before "Day_Night/". The empty folder "Other" is missing because only
    // files are listed.
    EXPECT_EQ(kxFcpxTree(f.templates),
              (QStringList{QStringLiteral("Day_Night 1/Day_Night 1.moef"), QStringLiteral("Day_Night 2/Day_Night 2.moef"),
                           QStringLiteral("Day_Night/Day_Night.moef"), QStringLiteral("Other 1/Other 1.moef")}));
    // One format of unknown size: the effects are r2 to r7. Fifty filters on the first grade; the ungraded LogC clip takes the fixed look, declared once.
    EXPECT_EQ(document->count(QStringLiteral("<filter ref=\"r4\" name=\"Day_Night\"/>")), 50);
    // The DSLR effect, the fixed look and the four templates; fifty equal grades do not add a
    // declaration each.
    EXPECT_EQ(document->count(QStringLiteral("<effect ")), 6);
    // One declaration and two filters: the library's second clip lost its grade at the start of
    // the test, so it takes the fixed look like the first.
    EXPECT_EQ(document->count(QStringLiteral("name=\"Alexa Tavrel\"")), 3);
    // A second run (a finish after a refused one) numbers after the first set.
    KXFCPXXMLExporter again;
    ASSERT_TRUE(f.write(again, kxFcpxAllOptions()));
    // The folder still holds the plain name and the numbers 1 and 2, so the next free one is 3.
    // The new exporter has to find this on disk, as it shares no state with the first.
    EXPECT_EQ(again.clipGradeTemplateNames().first(), QStringLiteral("Day_Night 3"));
    (void)first;
}

TEST(KXFCPXXMLExporter, GradeIdentityFindsWhatComparingWithEveryDistinctGradeFinds)
{
    // Triples compare within 1e-5, tone maps, channel counts and saturation exactly; a grade
    // takes the first declared distinct grade equal to it.
    struct Look
    {
        float red;
        float saturation;
        QByteArray toneMap;
        bool lights = true;
    };
    // Closeness within a tolerance does not carry over from one grade to the next. The fourth
    // look, 0.1 + 1.2e-5, is within 7e-6 of the second, but the second was folded into the first
    // and is not a known grade. It lies 1.2e-5 from the first, which is too far, and 8e-6 from the
    // third, so it takes the third.
    const QList<Look> looks{{0.1f, 1.0f, {}},           {0.1f + 5e-6f, 1.0f, {}},  {0.1f + 2e-5f, 1.0f, {}},
                            {0.1f + 1.2e-5f, 1.0f, {}}, {0.1f, 0.5f, {}},          {0.1f, 1.0f, "map"},
                            {0.1f, 1.0f, "map"},        {0.0f, 1.0f, {}, false},   {0.0f, 1.0f, {}, false},
                            {-0.3f, 1.0f, {}},          {-0.3f - 9e-6f, 1.0f, {}}, {0.1f, -0.0f, {}},
                            {0.1f, 0.0f, {}},           {0.1f + 5e-6f, 1.0f, {}}};
    QList<std::shared_ptr<const KIDAlexaLookGradeProxy>> proxies;
    for (const Look& look : looks) {
        auto proxy = std::make_shared<KIDAlexaLookGradeProxy>();
        proxy->setPrinterLights(look.lights ? KURGBTriple::tripleWithRed(look.red, 0.0f, 0.0f) : nullptr);
        proxy->setSaturation(look.saturation);
        if (!look.toneMap.isNull())
            proxy->setToneMapData(look.toneMap);
        proxies.append(proxy);
    }
    KXFCPXGradeIdentity identity;
    // The plain reference: all distinct grades so far in the order they were found, searched from
    // the front. The identity object must give the same answers by its own lookup.
    QList<std::pair<std::shared_ptr<const KIDAlexaLookGradeProxy>, qint64>> distinct;
    for (qsizetype i = 0; i < proxies.size(); ++i) {
        SCOPED_TRACE(i);
        // Zero stands for "not known yet", which is why the effect numbers handed out below start
        // at 1.
        qint64 expected = 0;
        for (const auto& [known, effect] : distinct)
            if (KXFCPXGradeIdentity::sameGrade(*known, *proxies[i])) {
                expected = effect;
                // Going on would let a later match replace the first one.
                break;
            }
        // Asked before the grade is added, or it would find itself.
        EXPECT_EQ(identity.effectOf(proxies[i]), expected);
        if (!expected) {
            distinct.append({proxies[i], i + 1});
            // Both sides receive a grade only when nothing matched, so they hold the same grades
            // in the same order for the next round.
            identity.add(proxies[i], i + 1);
        }
    }
    // 0.1, 0.1 + 2e-5, 0.1 at saturation 0.5, with a tone map, without printer lights, -0.3 and
    // saturation 0 (either sign).
    EXPECT_EQ(distinct.size(), 7);
}

TEST(KXFCPXXMLExporter, GradeNamesStayInsideTheTemplatesFolder)
{
    if (kxFcpxXmllint().isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    KXFCPXFixture f;
    f.library.versions[1]->setVersionGrade(nullptr);
    // The comparison covers the folder above the templates folder, where a name that climbs one
    // level would leave its file.
    const QString parent = QFileInfo(f.templates).absolutePath();
    // Path separators, a parent reference, a leading dot, blanks alone and a name of 300
    // characters: each would escape the folder, hide the template or make a poor or overlong file
    // name if used as it is.
    const QStringList names{QStringLiteral("../../x"), QStringLiteral("a/b"), QStringLiteral(".."),
                            QStringLiteral(".hidden"), QStringLiteral("   "), QString(300, QLatin1Char('n'))};
    // Red runs from 0.1 to 0.6, so no two grades are equal and each name must give a template of
    // its own.
    for (int i = 0; i < names.size(); ++i)
        f.addGradedClip(names.at(i), 0.1f * float(i + 1), 1.0f);
    const QStringList before = kxFcpxTree(parent);
    KXFCPXXMLExporter exporter;
    const std::optional<QString> document = f.write(exporter, kxFcpxAllOptions());
    ASSERT_TRUE(document);
    // Nothing beside the templates folder.
    QStringList after = kxFcpxTree(parent);
    // The templates folder is meant to change, so entries whose path starts with its name are
    // dropped from both lists before they are compared.
    after.removeIf([](const QString& path) { return path.startsWith(QStringLiteral("clip-grades")); });
    QStringList earlier = before;
    earlier.removeIf([](const QString& path) { return path.startsWith(QStringLiteral("clip-grades")); });
    EXPECT_EQ(after, earlier);
    ASSERT_EQ(kxFcpxLint(*document), QString());
    // Slashes become underscores, and so do dots at the start, while later dots stay: "../../x"
    // gives "___.._x" and ".." gives "__". Three blanks give three underscores, and the long name
    // is cut to 100 characters.
    const QStringList expected{QStringLiteral("___.._x"), QStringLiteral("a_b"), QStringLiteral("__"),
                               QStringLiteral("_hidden"), QStringLiteral("___"), QString(100, QLatin1Char('n'))};
    EXPECT_EQ(exporter.clipGradeTemplateNames(), expected);
    QStringList files;
    for (const QString& name : expected)
        files.append(name + QLatin1Char('/') + name + QStringLiteral(".moef"));
    // The expected names stand in export order, but the tree is sorted by path.
    files.sort();
    EXPECT_EQ(kxFcpxTree(f.templates), files);
    // The uid in the document must use the same cleaned name as the file on disk, for folder and
    // file alike, or the effect would point to a template that does not exist.
    for (const QString& name : expected)
        EXPECT_TRUE(document->contains(QStringLiteral("uid=\"~/Effects.localized/Alexa Clip Grades/%1/%1.moef\"").arg(name)));
}

TEST(KXFCPXXMLExporter, FailuresAndOnePassPlaceholders)
{
    KXFCPXFixture f;
    KXFCPXXMLExporter exporter;
    exporter.setManagedObjectContext(f.library.context);
    const auto versions = f.library.ids(f.library.versions);
    // No list at all is refused with its own message; the other arguments are valid, so nothing
    // else can be the cause.
    EXPECT_FALSE(exporter.fcpXmlForVideoVersionIDs(std::nullopt, versions, f.library.binID(), kxFcpxAllOptions()));
    EXPECT_EQ(exporter.lastErrorMessage(), QStringLiteral("can't create fcpxml from nothing"));
    // One resource fewer than versions. The two lists are matched by position, so unequal counts
    // must be refused before any clip is written.
    EXPECT_FALSE(exporter.fcpXmlForVideoVersionIDs(versions, versions.mid(1), f.library.binID(), kxFcpxAllOptions()));
    EXPECT_EQ(exporter.lastErrorMessage(),
              QStringLiteral("can't create fcpxml with [videoResourceIDs count] != [videoVersionIDs count]"));

    // Names like placeholders stay what they are.
    f.library.bin->setName(QStringLiteral("%%_CLIPS__%%"));
    // If the template were filled in several passes, a later pass would take these names for its
    // own placeholders and put the clips or the resources into the attributes.
    f.library.clips[0]->setName(QStringLiteral("%%_RESOURCES_%%"));
    const std::optional<QString> document = f.write(kxFcpxAllOptions());
    ASSERT_TRUE(document);
    // Only these checks need xmllint; the rest of the test runs without it.
    if (!kxFcpxXmllint().isEmpty()) {
        ASSERT_EQ(kxFcpxLint(*document), QString());
        EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("string(//event/@name)")), QStringLiteral("%%_CLIPS__%%"));
        EXPECT_EQ(kxFcpxXPath(*document, QStringLiteral("string(//asset[1]/@name)")), QStringLiteral("%%_RESOURCES_%%"));
    }

    // A templates folder that cannot be made: one alert, the document still written.
    QStringList alerts;
    // Each alert is added to a list, so the comparison at the end also proves that there was just
    // one.
    exporter.setAlertHandler(
        [&alerts](const QString& title, const QString& text) { alerts.append(title + QStringLiteral(" / ") + text); });
    // A regular file stands where the folder should be. Creating a folder there fails for any
    // user, which removing write permission would not ensure for root.
    f.templates = kxWriteTemporaryFile(QStringLiteral("not-a-folder"), QStringLiteral("x"));
    // Together with the library's own "Look" this makes two distinct grades, so two templates fail
    // and the single alert has to give the number 2.
    f.addGradedClip(QStringLiteral("Second"), 0.7f, 1.0f);
    EXPECT_TRUE(f.write(exporter, kxFcpxAllOptions()));
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Export failed / Error while writing 2 Alexa Clip Grades, check the file "
                                                 "permissions on the destination")});
}

TEST(KXFCPXXMLExporter, CameraClipsWithoutTimecodeStartAtZero)
{
    KXFCPXFixture f;
    const QStringList plugins{QStringLiteral("com.korvane.importPlugin.canon"),
                              QStringLiteral("com.korvane.importPlugin.gopro.hero"),
                              QStringLiteral("com.korvane.importPlugin.nikon")};
    for (const QString& plugin : plugins) {
        f.library.clips[0]->setImportPluginIdentifier(plugin);
        // No options: the start time must not depend on any of the export switches.
        const std::optional<QString> document = f.write(QVariantMap());
        ASSERT_TRUE(document);
        // The clip name alone also stands elsewhere in the document; followed by the uid attribute
        // it marks the asset element.
        const qsizetype asset = document->indexOf(QStringLiteral("name=\"A001C001\" uid="));
        // A missing asset gives -1 here, and the search below would then run on text that has
        // nothing to do with the asset.
        ASSERT_GT(asset, 0);
        // Cuts from the name to the end of that line, so a zero start time of another element is
        // not counted.
        EXPECT_EQ(document->mid(asset).section(QLatin1Char('\n'), 0, 0).count(QStringLiteral("start=\"0s\"")), 1)
            << plugin.toStdString();
    }
    // This identifier begins with the plain canon one used above. A test by prefix would wrongly
    // send it to zero as well.
    f.library.clips[0]->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.canon.c300"));
    const std::optional<QString> c300 = f.write(QVariantMap());
    ASSERT_TRUE(c300);
    // 86400 frames at 24 per second are 3600 seconds, a timecode of one hour.
    EXPECT_TRUE(c300->contains(QStringLiteral("tcStart=\"86400/24s\"")));
}
