/*
 * Runs report generators of three kinds from start to finish on a saved library and judges the
 * files they leave with outside tools: xmllint, xsltproc and file. A test builds a
 * KXReportFixture, takes generators from kxGenerator, queues the save panel's answer before the
 * run starts, and then processes events until the finish delegate has its result. Everything works
 * on the one shared report session, so TearDown sets its switches and types back for the next
 * test. Tests that need an outside tool skip themselves where it is not installed.
 */
#include "datastore/KDXMLGenerateSortingInfo.h"
#include "model/KXFolder.h"
#include "model/KXVideoClip.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPPresenter.h"
#include "reports/generation/KXReportGenerator.h"
#include "reports/session/KXReportSession.h"
#include "reports/tests/KXReportFixture.h"
#include "reports/tests/KXReportTestSupport.h"
#include "reports/tests/KXScriptedPresenterSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

KXReportSession& kxGenSession()
{
    return KXReportSession::sharedSession();
}

// A file that can't be opened reads as empty, just like an empty file, so callers check the file
// with xmllint or QFileInfo before they look for text in it.
QByteArray kxRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the answer xmllint prints, with white space at both ends removed. The exit code is not
// asked for, so a bad expression or an unreadable file also comes back as whatever was printed,
// usually empty text. Pass html for generated pages: that parser accepts markup which is not
// well-formed XML.
QString kxXPathOf(const QString& file, const QString& expression, bool html = false)
{
    QStringList arguments;
    if (html)
        arguments << QStringLiteral("--html");
    arguments << QStringLiteral("--xpath") << expression << file;
    return QString::fromUtf8(kxTool(QStringLiteral("xmllint"), arguments)).trimmed();
}

// The first identifier is the object reported on, the second the folder it is reported in. A
// volume report therefore gets the RAID and the day, while the day and clip reports name the same
// folder twice. Kinds without a case of their own end up as a clip report.
std::shared_ptr<KXReportGenerator> kxGenerator(KXReportKind kind, KXReportExportType exportType, const KXReportFixture& library)
{
    switch (kind) {
    case KXReportTypeShootingDay:
        return std::make_shared<KXFolderReportGenerator>(exportType, library.day->objectID(), library.day->objectID());
    case KXReportTypeVolume:
        return std::make_shared<KXVolumeReportGenerator>(exportType, library.raid->objectID(), library.day->objectID());
    default: {
        auto clip = std::make_shared<KXClipReportGenerator>(exportType, library.bin->objectID(), library.bin->objectID());
        // Pairs of a key path and a column title, in column order. The XML test counts on there
        // being eight of them, and the last one has no title so that the empty child can be
        // checked.
        clip->setVisibleHeaders({{QStringLiteral("owner.name"), QStringLiteral("Clip")},
                                 {QStringLiteral("videoClip.durationHumanReadable"), QStringLiteral("Duration")},
                                 {QStringLiteral("owner.userInfo.ratingIcon"), QStringLiteral("Rating")},
                                 {QStringLiteral("owner.userInfo.labelIconURL"), QStringLiteral("Label")},
                                 {QStringLiteral("owner.userInfo.flagIconURL"), QStringLiteral("Flag")},
                                 {QStringLiteral("owner.userInfo.comment"), QStringLiteral("Comment")},
                                 {QStringLiteral("owner.fileSizeHumanReadable"), QStringLiteral("Size")},
                                 {QStringLiteral("mediaBinName"), QString()}});
        return clip;
    }
    }
}

// Kinds whose template or resources are replaced, for the failure cases.
class KXBrokenFolderReportGenerator : public KXFolderReportGenerator
{
public:
    using KXFolderReportGenerator::KXFolderReportGenerator;
    // Hands back the field as it is, even when empty, so xslt must be filled before the run
    // starts.
    QString pathToXSLT() const override { return xslt; }
    QString xslt;
};

// Puts scripted answers between the generators and the save panel, so that runs need no user, and
// gives each test a folder of its own for the output.
class KXReportGeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test only borrows this pointer: it is used for queuing and counting panels, and
        // TearDown uninstalls the presenter without deleting it here.
        presenter = kxInstallScriptedPresenter();
        // The save panels as the program shows them: through the presenter.
        KXReportGenerator::setSavePanelPresenter([](const KXReportSavePanelRequest& request,
                                                    std::function<void(const QString&)> completion) {
            KPSavePanelOptions options;
            options.allowedFileTypes = request.allowedFileTypes;
            options.nameFieldStringValue = request.proposedName;
            // The completion is copied into the callback because the answer may arrive after this
            // function has returned. A cancel and an OK without a path both become an empty
            // string, which is how the generator learns that nothing was chosen.
            KPPresenter::shared().presentSavePanel(options, nullptr, [completion](const KPPanelResult& result) {
                completion(result.response == KPModalResponseOK && !result.paths.isEmpty() ? result.paths.first() : QString());
            });
        });
        out = KPFolders::makeTemporaryFolder(QStringLiteral("report-out"));
    }
    void TearDown() override
    {
        // The panel callback goes before the presenter, since it calls the presenter that the next
        // line takes away.
        KXReportGenerator::setSavePanelPresenter(nullptr);
        KPPresenter::install(nullptr);
        // The session outlives the test, so a switch left on here would change the figures of the
        // next one.
        kxGenSession().setShowResiduals(false);
        kxGenSession().setIncludeOriginalVersion(false);
        kxGenSession().setReportType(KXReportKind::None);
        kxGenSession().setReportExportType(KXReportExportType::None);
    }
    // Call this before the run: the answer waits for the next panel. Several answers are used up
    // in the order they were queued. The returned path is where the test then looks for the
    // output.
    QString answerSave(const QString& name) { return kxAnswerSave(*presenter, out, name); }
    // A running count over the whole test, so a table case takes it before and after its run and
    // compares the difference.
    int savePanels() const { return kxSavePanelCount(*presenter); }
    // The run folders left in the user's temporary folder.
    static QStringList runFolders()
    {
        // Each question mark stands for exactly one character, so only names with six characters
        // after the hyphen match. QDir sorts the names by default, which lets two listings be
        // compared directly.
        return QDir(KPFolders::temporaryDirectory()).entryList({QStringLiteral("report-??????")}, QDir::Dirs);
    }
    KPScriptedPresenter* presenter = nullptr;
    QString out;
};

// Four cases share one library. Each saved document is checked for its root, the order of its
// visible information and its production switch, and the temporary folder is listed before and
// after to show that the runs left nothing behind.
TEST_F(KXReportGeneratorTest, XMLOfEachKindIsTheCustomisedEntityDocumentAndTheRunRemovesItsFolder)
{
    if (!kxHasTool(QStringLiteral("xmllint")))
        GTEST_SKIP() << "xmllint is not installed";
    KXReportFixture library(QStringLiteral("XML Road"));
    ASSERT_TRUE(library.saved) << library.saveError.toStdString();
    struct Case
    {
        KXReportKind kind;
        QString root;
        QStringList visible;
        bool production;
    };
    // The volume's keys are deliberately not in alphabetical order (sourceTask stands before
    // sha1), so the position check below fails if the generator sorts them. The third case asks
    // for nothing at all: its visibleInformation must have no children and still be the last
    // element.
    const QList<Case> cases = {
        {KXReportTypeShootingDay, QStringLiteral("Folder"), {QStringLiteral("statistics"), QStringLiteral("labelStats")}, true},
        {KXReportTypeVolume,
         QStringLiteral("Volume"),
         {QStringLiteral("md5"), QStringLiteral("sourceTask"), QStringLiteral("sha1")},
         false},
        {KXReportTypeShootingDay, QStringLiteral("Folder"), {}, false},
        {KXReportTypeClip, QStringLiteral("Folder"), {}, true},
    };
    // Listed after the library is made, so that folders of the fixture are not mistaken for
    // leftovers of a run.
    const QStringList before = runFolders();
    for (const Case& test : cases) {
        SCOPED_TRACE(int(test.kind));
        const auto generator = kxGenerator(test.kind, KXReportExportTypeXML, library);
        // The clip report already has its columns from setVisibleHeaders in kxGenerator, so its
        // case carries an empty list.
        if (test.kind != KXReportTypeClip)
            generator->setVisibleInformation(test.visible);
        generator->setShowProductionInfo(test.production);
        // The number is that of the kind, so the third case writes over the first one's file. That
        // does no harm because each file is checked before the next case runs.
        const QString path = answerSave(QStringLiteral("report%1.xml").arg(int(test.kind)));
        KXRecordingFinish finish;
        ASSERT_TRUE(kxRunGenerator(generator, finish));
        EXPECT_EQ(finish.results, QList<bool>({true}));
        EXPECT_TRUE(finish.onMainThread);
        EXPECT_EQ(generator->reportGenerationQueueName(), QStringLiteral("reportGenerationQueue"));
        // Starting at -1 keeps a tool that never reported an exit code from passing as a success.
        // With --noout xmllint prints no document, and 0 means that the file is well formed.
        int lint = -1;
        kxTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, &lint);
        EXPECT_EQ(lint, 0);
        EXPECT_EQ(kxXPathOf(path, QStringLiteral("name(/*)")), test.root);
        // A clip report is expected to have its eight headers, the other kinds as many children as
        // keys were asked for: 2, 3 and 0 in the table.
        const int columns = test.kind == KXReportTypeClip ? 8 : int(test.visible.size());
        EXPECT_EQ(kxXPathOf(path, QStringLiteral("count(/*/visibleInformation/*)")), QString::number(columns));
        // The visible information ends the root; production info only when asked for.
        EXPECT_EQ(kxXPathOf(path, QStringLiteral("name(/*/*[last()])")), QStringLiteral("visibleInformation"));
        // The string() of an absent element is empty, and a null QString equals empty text, so the
        // cases without production info need no branch of their own.
        EXPECT_EQ(kxXPathOf(path, QStringLiteral("string(/*/showProductionInfo)")),
                  test.production ? QStringLiteral("true") : QString());
        // XPath counts positions from 1, the list from 0.
        for (int i = 0; i < test.visible.size(); ++i)
            EXPECT_EQ(kxXPathOf(path, QStringLiteral("name(/*/visibleInformation/*[%1])").arg(i + 1)), test.visible.at(i));
        // Nothing points into the run's folder, which is gone.
        EXPECT_FALSE(QString::fromUtf8(kxRead(path)).contains(QRegularExpression(QStringLiteral("/report-[A-Za-z0-9]{6}/"))));
    }
    EXPECT_EQ(runFolders(), before);
    // Can be checked straight away because kxRunGenerator returns true only once the session has
    // been cleared.
    EXPECT_TRUE(kxGenSession().temporaryDirectory().isEmpty());
}

// Asks for the clips by name in descending order, the reverse of the way the library numbers them,
// so a document that ignores the sorting fails.
TEST_F(KXReportGeneratorTest, ClipReportListsTheVersionsInTheGivenOrderWithItsColumns)
{
    if (!kxHasTool(QStringLiteral("xmllint")))
        GTEST_SKIP() << "xmllint is not installed";
    KXReportFixture library(QStringLiteral("Clip Order"));
    ASSERT_TRUE(library.saved) << library.saveError.toStdString();
    const auto generator = kxGenerator(KXReportTypeClip, KXReportExportTypeXML, library);
    const auto sorting = std::make_shared<KDXMLGenerateSortingInfo>();
    // The sorting belongs to one relationship of one entity, and the entity is looked up in the
    // model that the library's objects come from. The false below means descending.
    sorting->setEntity(library.day->entity()->managedObjectModel()->entitiesByName().value(QStringLiteral("Folder")));
    sorting->setRelationshipName(QStringLiteral("versionsDependingOnShowingResiduals"));
    sorting->setSortDescriptors({KPSortDescriptor(QStringLiteral("owner.name"), false)});
    generator->setSortingInfos({sorting});
    const QString path = answerSave(QStringLiteral("clips.xml"));
    KXRecordingFinish finish;
    ASSERT_TRUE(kxRunGenerator(generator, finish));
    ASSERT_EQ(finish.results, QList<bool>({true}));
    QStringList expected;
    // Three digits padded with zeros: 10 gives A001C010, and the list runs down to A001C001.
    for (int i = 10; i >= 1; --i)
        expected << QStringLiteral("A001C%1").arg(i, 3, 10, QLatin1Char('0'));
    QStringList names;
    // One xmllint call for each position, so a wrong order shows as the exact place where the two
    // lists differ.
    for (int i = 1; i <= 10; ++i)
        names << kxXPathOf(path,
                           QStringLiteral("string(/Folder/versionsDependingOnShowingResiduals/*[%1]/VideoClip/name)").arg(i));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(kxXPathOf(path, QStringLiteral("string(/Folder/visibleInformation/owner.name)")), QStringLiteral("Clip"));
    // A header without a title gives an empty child.
    EXPECT_EQ(kxXPathOf(path, QStringLiteral("count(/Folder/visibleInformation/mediaBinName)")), QStringLiteral("1"));
    // The length is 0 for a missing element too. Only together with the count of 1 above does it
    // show a child that is there and empty.
    EXPECT_EQ(kxXPathOf(path, QStringLiteral("string-length(/Folder/visibleInformation/mediaBinName)")), QStringLiteral("0"));
}

// Each kind goes through three stages: the generator's steps called by hand and compared with
// xsltproc, a whole run into a new folder, and a second run into that same folder.
TEST_F(KXReportGeneratorTest, HTMLFolderOfEachKindIsTheTemplatesTransformWithItsFiles)
{
    if (!kxHasTool(QStringLiteral("xmllint")) || !kxHasTool(QStringLiteral("xsltproc")) || !kxHasTool(QStringLiteral("file")))
        GTEST_SKIP() << "xmllint, xsltproc or file is not installed";
    KXReportFixture library(QStringLiteral("HTML Road"));
    ASSERT_TRUE(library.saved) << library.saveError.toStdString();
    for (const KXReportKind kind : {KXReportTypeShootingDay, KXReportTypeVolume, KXReportTypeClip}) {
        SCOPED_TRACE(int(kind));
        // The in-process transform against xsltproc on the same template text and document.
        {
            const auto generator = kxGenerator(kind, KXReportExportTypeHTML, library);
            generator->setVisibleInformation({QStringLiteral("statistics"), QStringLiteral("ratingStats"),
                                              QStringLiteral("md5"), QStringLiteral("destinationTasks")});
            QString error;
            QByteArray xml;
            QByteArray html;
            QByteArray xslt;
            // Does by hand what a run does, in the order the steps depend on: session info and
            // kind first, then reset, temporary folder and start, and only then the XML and the
            // transform. The results are captured by reference and read after the call, once the
            // worker is done.
            kxReportOnWorker([&] {
                KXReportSession& session = kxGenSession();
                const auto& ids = kind == KXReportTypeVolume ? library.raid->objectID()
                                  : kind == KXReportTypeClip ? library.bin->objectID()
                                                             : library.day->objectID();
                session.setSessionInfo(ids, kind == KXReportTypeClip ? library.bin->objectID() : library.day->objectID(),
                                       KXReportExportTypeHTML);
                session.setReportType(kind);
                session.reset();
                session.makeTemporaryDirectory(&error);
                session.start();
                if (generator->generateXML(&error)) {
                    // documentText gives the latest document, so the XML must be copied before
                    // generateHTMLWithError puts the page in its place.
                    xml = generator->documentText();
                    xslt = generator->xsltStringWithError(&error);
                    if (generator->generateHTMLWithError(&error))
                        html = generator->documentText();
                }
                // Outside the condition, so the session is released even when a step failed; the
                // whole run further down uses the same session.
                session.clearReportData();
            });
            // Checked here rather than in the lambda, where a failed ASSERT would leave only the
            // lambda and let the test go on.
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            const QString xmlPath = QDir(out).filePath(QStringLiteral("report%1.xml").arg(int(kind)));
            const QString xslPath = QDir(out).filePath(QStringLiteral("report%1.xsl").arg(int(kind)));
            {
                // The inner block closes both files at its end. Without that, buffered bytes might
                // not be on disk when xsltproc reads them.
                QFile file(xmlPath);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(xml);
                QFile style(xslPath);
                ASSERT_TRUE(style.open(QIODevice::WriteOnly));
                style.write(xslt);
            }
            // The commented-out call contains the plain call as part of its text, so this check
            // alone would pass for both forms. The next one rules out the comment.
            EXPECT_TRUE(xslt.contains("<xsl:call-template name=\"pageHeader\" />"));
            EXPECT_FALSE(xslt.contains("<!-- <xsl:call-template name=\"pageHeader\" /> -->"));
            // xsltproc reads the saved copy with no generator to fill in the path, so the
            // placeholder has to be gone from the text already.
            EXPECT_FALSE(xslt.contains("%_PATH-TO-SHARED-XSL_%"));
            int code = -1;
            const QByteArray reference = kxTool(QStringLiteral("xsltproc"), {xslPath, xmlPath}, &code);
            EXPECT_EQ(code, 0);
            // Compared byte by byte, so encoding, line breaks and the order of attributes must
            // agree as well.
            EXPECT_EQ(html, reference);
            EXPECT_TRUE(html.contains("class=\"pageHeader\""));
            // The print copy leaves the call commented out: print and PDF stamp their own header.
            QString printError;
            for (const KXReportExportType printing : {KXReportExportTypePrint, KXReportExportTypePDF}) {
                // Fresh generators that are never run: the template text can be had without a
                // started session, which was cleared above.
                const QByteArray printed = kxGenerator(kind, printing, library)->xsltStringWithError(&printError);
                EXPECT_TRUE(printed.contains("<!-- <xsl:call-template name=\"pageHeader\" /> -->"));
                EXPECT_FALSE(printed.contains("%_PATH-TO-SHARED-XSL_%"));
            }
        }
        // The whole run into a folder.
        const auto generator = kxGenerator(kind, KXReportExportTypeHTML, library);
        generator->setVisibleInformation(
            {QStringLiteral("labelStats"), QStringLiteral("ratingStats"), QStringLiteral("sourceTask")});
        // For HTML the chosen path becomes a folder, with index.html, the style sheets and img
        // inside it.
        const QString folder = answerSave(QStringLiteral("html%1").arg(int(kind)));
        KXRecordingFinish finish;
        ASSERT_TRUE(kxRunGenerator(generator, finish));
        EXPECT_EQ(finish.results, QList<bool>({true}));
        const QString index = folder + QStringLiteral("/index.html");
        ASSERT_TRUE(QFileInfo::exists(index));
        for (const char* name : {"styles.css", "sharedReportStyles.css", "print.css"})
            EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(name))) << name;
        // The volume report is the one kind that does without this style sheet.
        EXPECT_EQ(QFileInfo::exists(folder + QStringLiteral("/sharedClipFolderReportStyles.css")), kind != KXReportTypeVolume);
        int lint = -1;
        kxTool(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), index}, &lint);
        EXPECT_EQ(lint, 0);
        const QString text = QString::fromUtf8(kxRead(index));
        EXPECT_TRUE(text.contains(QStringLiteral("class=\"pageHeader\"")));
        // Every image the page names is there; the PNG ones are PNG data.
        const QRegularExpression source(QStringLiteral("src=\"(img/[^\"]+)\""));
        int images = 0;
        for (auto match = source.globalMatch(text); match.hasNext();) {
            const QString relative = match.next().captured(1);
            const QString path = folder + QLatin1Char('/') + relative;
            EXPECT_TRUE(QFileInfo::exists(path)) << relative.toStdString();
            if (relative.endsWith(QStringLiteral(".png"))) {
                // With -b the tool leaves out the file name, so its answer starts with the type
                // found in the data, whatever the extension says.
                EXPECT_TRUE(kxTool(QStringLiteral("file"), {QStringLiteral("-b"), path}).startsWith("PNG image data"))
                    << relative.toStdString();
                ++images;
            }
        }
        // Keeps the loop from passing by finding nothing.
        EXPECT_GT(images, 0);
        // The library's 10 clips have the labels i % 8, that is 0 to 7 and then 0 and 1 again, so
        // all eight label images are in use.
        if (kind != KXReportTypeVolume) {
            for (int label = 0; label < 8; ++label)
                EXPECT_TRUE(kxTool(QStringLiteral("file"),
                                   {QStringLiteral("-b"), folder + QStringLiteral("/img/label%1.png").arg(label)})
                                .startsWith("PNG image data"));
        } else {
            EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/img/outline_arrow.png")));
            EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/img/activityfinished.png")));
        }
        if (kind == KXReportTypeClip) {
            EXPECT_TRUE(kxTool(QStringLiteral("file"), {QStringLiteral("-b"), folder + QStringLiteral("/img/flagon.png")})
                            .startsWith("PNG image data"));
            // The stars are characters, the comment text.
            EXPECT_TRUE(text.contains(QStringLiteral("&#9733;")) || text.contains(QStringLiteral("\u2605")));
            // One row for each clip: the 2 sidecars and 2 residual documents of the library add
            // none.
            EXPECT_EQ(kxXPathOf(index, QStringLiteral("count(//table[@class='clips']/tbody/tr)"), true),
                      QStringLiteral("10"));
        }
        // Saving into an existing folder replaces its files.
        const auto again = kxGenerator(kind, KXReportExportTypeHTML, library);
        // Answers with the first run's folder itself, which already holds a full report.
        presenter->answerSavePanel({KPModalResponseOK, {folder}});
        KXRecordingFinish second;
        ASSERT_TRUE(kxRunGenerator(again, second));
        EXPECT_EQ(second.results, QList<bool>({true}));
    }
}

// A table of ways a run can end. For each one the finish call, the number of panels, the log and
// the outcome have to tell the same story.
TEST_F(KXReportGeneratorTest, EveryRunEndsWithOneFinishAndNoSavePanelAfterAFailedStep)
{
    KXReportFixture library(QStringLiteral("Finish Table"));
    ASSERT_TRUE(library.saved) << library.saveError.toStdString();
    const QString broken = QDir(out).filePath(QStringLiteral("broken.xsl"));
    {
        // The style sheet is well-formed XML, but its expression count( is incomplete. The file
        // therefore loads, and the failure comes from the transform's side instead of the XML
        // parser. The missing.xsl of the table is never created.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?><xsl:stylesheet version=\"1.0\" "
                   "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template match=\"/\">"
                   "<xsl:value-of select=\"count(\"/></xsl:template></xsl:stylesheet>");
    }
    // None queues no answer, for the cases that must end before a panel is shown.
    enum class Answer { Save, Cancel, None };
    struct Case
    {
        const char* name;
        KXReportExportType exportType;
        QString xslt; // empty: the kind's own
        Answer answer;
        bool saved;
        int panels;
        bool logged;
    };
    // After the type and the template come the answer, the saved flag, the panel count and whether
    // an error is logged. A cancelled run shows 1 panel and logs nothing; a failed one shows 0
    // panels and logs its error. Both finish with false.
    const QList<Case> cases = {
        {"xml saved", KXReportExportTypeXML, {}, Answer::Save, true, 1, false},
        {"xml cancelled", KXReportExportTypeXML, {}, Answer::Cancel, false, 1, false},
        {"html saved", KXReportExportTypeHTML, {}, Answer::Save, true, 1, false},
        {"html cancelled", KXReportExportTypeHTML, {}, Answer::Cancel, false, 1, false},
        {"template missing", KXReportExportTypeHTML, QDir(out).filePath(QStringLiteral("missing.xsl")), Answer::None, false,
         0, true},
        {"template error", KXReportExportTypeHTML, broken, Answer::None, false, 0, true},
        {"template error before pdf", KXReportExportTypePDF, broken, Answer::None, false, 0, true},
        // This test program has no printing: the run ends there.
        {"no printing", KXReportExportTypePrint, {}, Answer::None, false, 0, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const int panelsBefore = savePanels();
        auto generator = std::make_shared<KXBrokenFolderReportGenerator>(test.exportType, library.day->objectID(),
                                                                         library.day->objectID());
        // The qualified call reaches the base class's path. An unqualified one would go to the
        // override and return the field that is still empty.
        generator->xslt = test.xslt.isEmpty() ? generator->KXFolderReportGenerator::pathToXSLT() : test.xslt;
        // The name comes from the case, "xml saved" becoming xml-saved, with the generator's
        // extension added, so no case writes over another's output.
        if (test.answer == Answer::Save)
            answerSave(QStringLiteral("%1.%2").arg(QString::fromLatin1(test.name).replace(QLatin1Char(' '), QLatin1Char('-')),
                                                   generator->extension()));
        else if (test.answer == Answer::Cancel)
            presenter->answerSavePanel({KPModalResponseCancel, {}});
        // Collects only during this run, so an error logged by an earlier case can't count for
        // this one.
        const auto log = std::make_shared<KXCollectingAppender>();
        log->start();
        KXRecordingFinish finish;
        ASSERT_TRUE(kxRunGenerator(generator, finish));
        log->stop();
        EXPECT_EQ(finish.results, QList<bool>({test.saved}));
        EXPECT_TRUE(finish.onMainThread);
        EXPECT_EQ(savePanels() - panelsBefore, test.panels);
        bool logged = false;
        // One matching message is enough; other messages at this level are passed over.
        for (const QString& message : log->messagesUpToLevel(0))
            logged = logged || message.startsWith(QStringLiteral("Error generating report: "));
        EXPECT_EQ(logged, test.logged);
        // The finish call tells a cancel from a failure, and names the failure's reason.
        ASSERT_EQ(finish.outcomes.size(), 1);
        // The saved flag decides first, then the log: "html cancelled" is neither saved nor logged
        // and so must be Cancelled, while "template missing" is logged and must be Failed.
        const KXReportOutcome::State state = test.saved    ? KXReportOutcome::State::Saved
                                             : test.logged ? KXReportOutcome::State::Failed
                                                           : KXReportOutcome::State::Cancelled;
        EXPECT_EQ(finish.outcomes.first().state, state);
        EXPECT_EQ(finish.outcomes.first().reason.isEmpty(), !test.logged);
        // An answer left over here would be taken by the next case's panel.
        EXPECT_FALSE(presenter->hasUnusedAnswers());
    }
    EXPECT_TRUE(kxGenSession().temporaryDirectory().isEmpty());
}

// Starts two generators of different kinds back to back on the shared session. If the second one
// disturbed the first, a root element or a report name would come out wrong.
TEST_F(KXReportGeneratorTest, AGeneratorMadeWhileAnotherRunsWaitsForItAndKeepsItsOwnReport)
{
    if (!kxHasTool(QStringLiteral("xmllint")))
        GTEST_SKIP() << "xmllint is not installed";
    KXReportFixture library(QStringLiteral("Two Runs"));
    ASSERT_TRUE(library.saved) << library.saveError.toStdString();
    const auto volume = kxGenerator(KXReportTypeVolume, KXReportExportTypeXML, library);
    const auto day = kxGenerator(KXReportTypeShootingDay, KXReportExportTypeXML, library);
    // Answers are used in the order queued, and the volume report is started first, so it must be
    // the one that lands in first.xml.
    const QString first = answerSave(QStringLiteral("first.xml"));
    const QString second = answerSave(QStringLiteral("second.xml"));
    KXRecordingFinish volumeFinish;
    KXRecordingFinish dayFinish;
    // The delegates are local objects passed by address, so they have to outlive both runs.
    volume->setDidFinishDelegate(&volumeFinish);
    day->setDidFinishDelegate(&dayFinish);
    // Both made before either runs: each keeps its own identifiers and kind.
    volume->generate();
    day->generate();
    QDeadlineTimer deadline(120000);
    // The finish calls arrive on this thread, so its events must be processed while waiting. Each
    // pass waits up to 20 ms, and the whole wait ends after 120 seconds.
    while ((volumeFinish.results.isEmpty() || dayFinish.results.isEmpty()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(volumeFinish.results, QList<bool>({true}));
    EXPECT_EQ(dayFinish.results, QList<bool>({true}));
    EXPECT_EQ(kxXPathOf(first, QStringLiteral("name(/*)")), QStringLiteral("Volume"));
    EXPECT_EQ(kxXPathOf(first, QStringLiteral("string(/Volume/reportName)")), QStringLiteral("Volume Report"));
    EXPECT_EQ(kxXPathOf(second, QStringLiteral("name(/*)")), QStringLiteral("Folder"));
    EXPECT_EQ(kxXPathOf(second, QStringLiteral("string(/Folder/reportName)")), QStringLiteral("Shooting Day Report"));
}

// Puts markup into clip names and comments and checks that the parsed page has the same characters
// as text and no elements made from them.
TEST_F(KXReportGeneratorTest, UserTextsReachTheHTMLAsText)
{
    if (!kxHasTool(QStringLiteral("xmllint")))
        GTEST_SKIP() << "xmllint is not installed";
    const QStringList names = {QStringLiteral("<img src=x onerror=\"document.title='X'\">"),
                               QStringLiteral("<script>document.title='X'</script>")};
    KXReportFixture library(QStringLiteral("Safety HTML"), names, QStringLiteral("<b>bold</b>"));
    ASSERT_TRUE(library.saved) << library.saveError.toStdString();
    const auto generator = kxGenerator(KXReportTypeClip, KXReportExportTypeHTML, library);
    // By name: "<img…" and "<script…" come first.
    const auto sorting = std::make_shared<KDXMLGenerateSortingInfo>();
    // Ascending this time: the sign < sorts before the letter A of the other clip names, and <i
    // before <s, which fixes the rows read below.
    sorting->setEntity(library.day->entity()->managedObjectModel()->entitiesByName().value(QStringLiteral("Folder")));
    sorting->setRelationshipName(QStringLiteral("versionsDependingOnShowingResiduals"));
    sorting->setSortDescriptors({KPSortDescriptor(QStringLiteral("owner.name"), true)});
    generator->setSortingInfos({sorting});
    const QString folder = answerSave(QStringLiteral("safety"));
    KXRecordingFinish finish;
    ASSERT_TRUE(kxRunGenerator(generator, finish));
    ASSERT_EQ(finish.results, QList<bool>({true}));
    const QString index = folder + QStringLiteral("/index.html");
    // These counts are taken over the whole page, so the template itself may not contain a script
    // or b element either.
    EXPECT_EQ(kxXPathOf(index, QStringLiteral("count(//img[@src='x'])"), true), QStringLiteral("0"));
    EXPECT_EQ(kxXPathOf(index, QStringLiteral("count(//script)"), true), QStringLiteral("0"));
    EXPECT_EQ(kxXPathOf(index, QStringLiteral("count(//b)"), true), QStringLiteral("0"));
    // The parser turns character references back into characters, so the cell's text must equal
    // the name exactly as it was typed.
    EXPECT_EQ(kxXPathOf(index, QStringLiteral("string(//tr[@class='version'][1]/td[1])"), true), names.first());
    EXPECT_EQ(kxXPathOf(index, QStringLiteral("string(//tr[@class='version'][2]/td[1])"), true), names.last());
    // The cells carry their column's key path as class, and the comparison is with the whole
    // attribute.
    EXPECT_EQ(kxXPathOf(index, QStringLiteral("string(//tr[@class='version'][1]/td[@class='owner.userInfo.comment'])"), true),
              QStringLiteral("<b>bold</b>"));
    EXPECT_TRUE(kxXPathOf(index, QStringLiteral("string(/html/head/title)"), true).startsWith(QStringLiteral("Clip Report")));
}

} // namespace
