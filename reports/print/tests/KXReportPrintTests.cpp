/*
 * Tests report printing with the real web engine and reads the resulting PDFs back with command
 * line tools. Some tests run a whole generator on a library fixture; others use KXDirectRun, which
 * puts the shared session into the state a run would leave and drives the print controller on
 * hand-written HTML. Save panels are answered by a scripted presenter, so an answer has to be
 * queued before the run starts. The session belongs to the process and is reset after a test.
 * Several tests are skipped without the PDF tools, and real printing also needs root and CUPS.
 */
#include "model/KXFolder.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/ui/KPPresenter.h"
#include "reports/generation/KXReportGenerator.h"
#include "reports/print/KXReportPDFStamping.h"
#include "reports/print/KXReportPageLayout.h"
#include "reports/print/KXReportPrintController.h"
#include "reports/print/KXReportPrintSetup.h"
#include "reports/print/KXReportPrintWebViewController.h"
#include "reports/session/KXReportHelper.h"
#include "reports/session/KXReportSession.h"
#include "reports/tests/KXReportFixture.h"
#include "reports/tests/KXReportTestSupport.h"
#include "reports/tests/KXScriptedPresenterSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEnginePage>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace {

// The private print server of this test program, which the print system of the process talks to.
QString kxCupsFolder()
{
    // The process ID keeps test programs that run side by side apart. A socket is created in this
    // folder, and socket paths are limited to about a hundred characters, so the path has to stay
    // short.
    static const QString folder = QStringLiteral("/tmp/korvane-cups-%1").arg(QCoreApplication::applicationPid());
    return folder;
}

// Before the application object, as the program's start does.
[[maybe_unused]] const bool gKXPrepared = [] {
    KXReportPrintSetup::prepareProcess();
    // The socket does not exist yet; KXCupsSink creates it later in the same folder. Child
    // processes inherit the variable, which is how lpadmin finds the private scheduler as well.
    qputenv("CUPS_SERVER", QFile::encodeName(kxCupsFolder() + QStringLiteral("/cups.sock")));
    return true;
}();

QByteArray kxReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Processes events for the full time and does not stop early, which gives late or repeated
// callbacks a chance to arrive before a test looks at its results.
void kxTurn(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// "Page size:  595 x 842 pts (A4)" → 595 x 842.
QSizeF kxPageSize(const QString& pdf, int page = 1)
{
    // With a page range pdfinfo writes "Page 3 size:" instead of "Page size:", so the pattern
    // begins at "size:" and fits both. Without a match the returned size is invalid and equals no
    // real paper.
    const QString info =
        QString::fromUtf8(kxTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QString::number(page),
                                                             QStringLiteral("-l"), QString::number(page), pdf}));
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QSizeF();
}

int kxPages(const QString& pdf)
{
    const QString info = QString::fromUtf8(kxTool(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    // An unreadable file gives -1, which no expected page count equals.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString kxPageText(const QString& pdf, int page)
{
    // The layout option keeps texts of one line together as they stand on the page, and the final
    // dash sends the text to standard output.
    return QString::fromUtf8(
        kxTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                             QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")}));
}

bool kxHasPopplerAndQpdf()
{
    // True only when all four tools are found, since the tests that ask use them in different
    // combinations.
    return kxHasTool(QStringLiteral("pdfinfo")) && kxHasTool(QStringLiteral("pdftotext")) &&
           kxHasTool(QStringLiteral("qpdf")) && kxHasTool(QStringLiteral("pdffonts"));
}

class KXReportPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        presenter = kxInstallScriptedPresenter();
        // A fresh folder for the files a test saves, so that a check for a missing file is not
        // misled by one from an earlier test.
        out = KPFolders::makeTemporaryFolder(QStringLiteral("print-out"));
    }
    void TearDown() override
    {
        // The presenter and the session outlast a single test, so both are put back; otherwise the
        // next test would start with this one's report kind.
        KPPresenter::install(nullptr);
        KXReportSession::sharedSession().setReportType(KXReportKind::None);
        KXReportSession::sharedSession().setReportExportType(KXReportExportType::None);
    }
    QString answerSave(const QString& name) { return kxAnswerSave(*presenter, out, name); }
    int savePanels() const { return kxSavePanelCount(*presenter); }
    KPScriptedPresenter* presenter = nullptr;
    QString out;
};

// Makes a generator on the fixture's objects with a fixed choice of content. Day and clip reports
// pass one object for both IDs, a volume report passes the volume and the day, and a kind without
// its own case becomes a clip report.
std::shared_ptr<KXReportGenerator> kxPrintGenerator(KXReportKind kind, KXReportExportType exportType,
                                                    const KXReportFixture& library)
{
    switch (kind) {
    case KXReportTypeShootingDay: {
        auto day = std::make_shared<KXFolderReportGenerator>(exportType, library.day->objectID(), library.day->objectID());
        day->setVisibleInformation({QStringLiteral("statistics"), QStringLiteral("labelStats"), QStringLiteral("ratingStats")});
        return day;
    }
    case KXReportTypeVolume: {
        auto volume = std::make_shared<KXVolumeReportGenerator>(exportType, library.raid->objectID(), library.day->objectID());
        volume->setVisibleInformation({QStringLiteral("md5"), QStringLiteral("sourceTask")});
        return volume;
    }
    default: {
        auto clip = std::make_shared<KXClipReportGenerator>(exportType, library.bin->objectID(), library.bin->objectID());
        clip->setVisibleHeaders({{QStringLiteral("owner.name"), QStringLiteral("Clip")},
                                 {QStringLiteral("owner.userInfo.ratingIcon"), QStringLiteral("Rating")},
                                 {QStringLiteral("owner.userInfo.comment"), QStringLiteral("Comment")},
                                 {QStringLiteral("owner.fileSizeHumanReadable"), QStringLiteral("Size")}});
        return clip;
    }
    }
}

TEST(KXReportPrintSetupTest, TheSandboxIsOffOnlyForRoot)
{
    // With no flags and a normal user the result stays empty, and prepareProcess then leaves the
    // environment variable alone.
    EXPECT_EQ(KXReportPrintSetup::chromiumFlags("", false), QByteArray());
    EXPECT_EQ(KXReportPrintSetup::chromiumFlags("--disable-gpu", false), QByteArray("--disable-gpu"));
    EXPECT_EQ(KXReportPrintSetup::chromiumFlags("", true), QByteArray("--no-sandbox"));
    EXPECT_EQ(KXReportPrintSetup::chromiumFlags("--disable-gpu", true), QByteArray("--disable-gpu --no-sandbox"));
    // A flag that is already present is not doubled, even for root.
    EXPECT_EQ(KXReportPrintSetup::chromiumFlags("--no-sandbox", true), QByteArray("--no-sandbox"));
    // The factory was installed by gKXPrepared before main, so this holds without a call in the
    // test.
    EXPECT_TRUE(KXReportGenerator::hasPrintingFactory());
}

TEST(KXReportPageLayoutTest, WideDocumentsGetTheEnlargedPaperAndNarrowOnesKeepTheirs)
{
    KXReportPageLayout layout;
    layout.paper = QSizeF(612, 792);
    layout.margins = QMarginsF(31, 11, 31, 11);
    // The margins take 31 + 31 from the width and 11 + 11 from the height: 612 - 62 = 550 and 792
    // - 22 = 770.
    ASSERT_EQ(layout.imageable(), QSizeF(550, 770));
    double zoom = 0;
    // 1200 points do not fit into 550, so the printable width becomes 1000 and the height keeps
    // the proportions: 1000 * 770 / 550 = 1400. The margins are added again, and the zoom is 1000
    // / 1200.
    const KXReportPageLayout wide = KXReportPageLayout::adjusted(layout, 1200, &zoom);
    EXPECT_DOUBLE_EQ(wide.paper.width(), 1000 + 62);
    EXPECT_DOUBLE_EQ(wide.paper.height(), 1400 + 22);
    EXPECT_DOUBLE_EQ(zoom, 1 / 1.2);
    // The boundary case: a document exactly as wide as the printable area still fits, so neither
    // paper nor zoom changes.
    const KXReportPageLayout narrow = KXReportPageLayout::adjusted(layout, 550, &zoom);
    EXPECT_EQ(narrow.paper, layout.paper);
    EXPECT_DOUBLE_EQ(zoom, 1.0);
    EXPECT_GT(KXReportPageLayout::shared(true).paper.width(), KXReportPageLayout::shared(true).paper.height());
    EXPECT_LT(KXReportPageLayout::shared(false).paper.width(), KXReportPageLayout::shared(false).paper.height());
}

TEST(KXReportPDFStampingTest, EveryPageGetsTheHeaderAndItsPageOfTheLast)
{
    if (!kxHasPopplerAndQpdf())
        GTEST_SKIP() << "poppler-utils or qpdf is not installed";
    EXPECT_EQ(KXReportPDFStamping::siteCountString(3, 1, 7), QStringLiteral("3/7"));
    QByteArray body;
    {
        // Painter, writer and buffer are destroyed in that order at the end of this block. The PDF
        // is complete only then, so stamping has to come after it.
        QBuffer buffer(&body);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots an inch one painter unit is one point, which puts the text at 100, 300
        // points, away from the margins where header and footer go.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        for (int page = 1; page <= 7; ++page) {
            // The writer starts with its first page open. A newPage before page 1 would leave a
            // blank page in front and make eight.
            if (page > 1)
                writer.newPage();
            painter.drawText(QPointF(100, 300), QStringLiteral("Body of page %1").arg(page));
        }
    }
    QString error;
    const QByteArray stamped = KXReportPDFStamping::stamp(
        body,
        {QStringLiteral("Shooting Day Report"), QStringLiteral("3/1/26 10:00 AM UTC"), QStringLiteral("Korvane Xandorack")},
        QMarginsF(36, 42, 36, 42), &error);
    ASSERT_FALSE(stamped.isEmpty()) << error.toStdString();
    const QString path = KPFolders::makeTemporaryFolder(QStringLiteral("stamp")) + QStringLiteral("/seven.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(stamped);
    // Closed before the tools run, so that they read the whole file and not just what has been
    // flushed.
    file.close();
    EXPECT_EQ(kxPages(path), 7);
    const QString third = kxPageText(path, 3);
    EXPECT_TRUE(third.contains(QStringLiteral("3/7"))) << third.toStdString();
    EXPECT_TRUE(third.contains(QStringLiteral("Korvane Xandorack")));
    EXPECT_TRUE(third.contains(QStringLiteral("Body of page 3")));
    EXPECT_TRUE(kxPageText(path, 1).contains(QStringLiteral("Shooting Day Report")));
    // Starts at a value other than 0, so it cannot pass for a successful check by itself.
    int check = -1;
    kxTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &check);
    EXPECT_EQ(check, 0);
    // Input that cannot be read gives empty bytes and sets the message.
    EXPECT_TRUE(KXReportPDFStamping::stamp("not a PDF", {}, {}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(KXReportPrintTest, PDFOfEachKindIsStampedOnItsPaper)
{
    if (!kxHasPopplerAndQpdf())
        GTEST_SKIP() << "poppler-utils or qpdf is not installed";
    KXReportFixture library(QStringLiteral("PDF Road"));
    ASSERT_TRUE(library.saved) << library.saveError.toStdString();
    for (const KXReportKind kind : {KXReportTypeShootingDay, KXReportTypeVolume, KXReportTypeClip}) {
        SCOPED_TRACE(int(kind));
        const auto generator = kxPrintGenerator(kind, KXReportExportTypePDF, library);
        // The answer is queued before the generator starts, because the save panel is asked for
        // during the run.
        const QString path = answerSave(QStringLiteral("report%1.pdf").arg(int(kind)));
        KXRecordingFinish finish;
        ASSERT_TRUE(kxRunGenerator(generator, finish, 180));
        // Comparing the whole list also catches a second finish, which would make it two entries
        // long.
        ASSERT_EQ(finish.results, QList<bool>({true}));
        EXPECT_TRUE(finish.onMainThread);
        ASSERT_TRUE(QFileInfo::exists(path));
        // Clip reports may get an enlarged paper, so only their landscape shape is tested. The
        // other kinds must be A4, whose 595.28 x 841.89 points round to 595 x 842.
        const QSizeF page = kxPageSize(path);
        if (kind == KXReportTypeClip)
            EXPECT_GT(page.width(), page.height()) << page.width() << " x " << page.height();
        else
            EXPECT_EQ(page.toSize(), QSize(595, 842));
        const QString first = kxPageText(path, 1);
        const QString name = kind == KXReportTypeShootingDay ? QStringLiteral("Shooting Day Report")
                             : kind == KXReportTypeVolume    ? QStringLiteral("Volume Report")
                                                             : QStringLiteral("Clip Report");
        EXPECT_TRUE(first.contains(name)) << first.toStdString();
        EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("\\d+/\\d+/\\d+"))));
        const int pages = kxPages(path);
        EXPECT_GE(pages, 1);
        // Both places take the same number: for a report of four pages the last one has to contain
        // "4/4".
        EXPECT_TRUE(kxPageText(path, pages).contains(QStringLiteral("%1/%1").arg(pages)));
        EXPECT_TRUE(first.contains(QStringLiteral("Korvane")));
        int check = -1;
        kxTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &check);
        EXPECT_EQ(check, 0);
        const QString fonts = QString::fromUtf8(kxTool(QStringLiteral("pdffonts"), {path}));
        // The first two columns matched say that a font is embedded and subset, the third may be
        // either, and the object number follows. One matching font is enough.
        EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("\\byes\\s+yes\\s+(yes|no)\\s+\\d+"))))
            << fonts.toStdString();
        // Written with the user's umask, not the engine's 0600.
        EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ReadGroup);
        // Checks that the fixture's clip reached the page, which the stamped header and footer
        // would not show.
        if (kind == KXReportTypeClip)
            EXPECT_TRUE(first.contains(QStringLiteral("A001C001")));
    }
}

// The state a run leaves for its print controller: the session's codes and title, its folder and
// the temporary HTML (none when null).
struct KXDirectRun
{
    KXDirectRun(KXReportExportType exportType, KXReportKind kind, const QByteArray& html)
    {
        KXReportSession& session = KXReportSession::sharedSession();
        session.setReportExportType(exportType);
        session.setReportType(kind);
        session.setExportTitle(QStringLiteral("Shooting Day Report - Direct - 1/2/26, 3:04 PM"));
        QString error;
        made = session.makeTemporaryDirectory(&error);
        // Asked for after the folder has been made, since the temporary HTML lies in the folder of
        // the current run.
        htmlPath = KXReportHelper::temporaryHTMLReportPath();
        // Null and empty differ here: a null array leaves the file missing, while an empty one
        // that is not null would still create it.
        if (!html.isNull()) {
            QFile file(htmlPath);
            made = made && file.open(QIODevice::WriteOnly) && file.write(html) == html.size();
        }
    }
    // Removes the run's folder and clears the session. The tests declare the run before its
    // controller, so the controller is destroyed first and does not lose its files while it
    // exists.
    ~KXDirectRun()
    {
        KXReportSession& session = KXReportSession::sharedSession();
        session.removeTemporaryData();
        session.setExportTitle({});
        session.setReportExportType(KXReportExportType::None);
        session.setReportType(KXReportKind::None);
    }
    // Runs the controller's PDF or print road until it has finished.
    QList<bool> run(KXReportPrintController& controller, const std::function<void()>& whileRunning = {})
    {
        QList<bool> results;
        // The callback writes into a local list by reference, so the controller must not finish
        // again after this function has returned.
        controller.didFinish = [&results](bool saved) { results.append(saved); };
        // The road is taken from the session's export type, which the constructor set, so it
        // cannot differ from what the controller finds there.
        if (KXReportSession::sharedSession().reportExportType() == KXReportExportTypePrint)
            controller.printReport();
        else
            controller.saveReportAsPDF();
        QDeadlineTimer deadline(120000);
        // Ends with the first result or after two minutes. A run that does not finish returns an
        // empty list, which equals neither expected outcome.
        while (results.isEmpty() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            // Called after each pass until the run ends, so a callback that acts on a dialog has
            // to remember that it already did.
            if (whileRunning)
                whileRunning();
        }
        // Waits a little longer so that a second didFinish would still be recorded and break the
        // comparison in the test.
        kxTurn(300);
        return results;
    }
    bool made = false;
    QString htmlPath;
};

TEST_F(KXReportPrintTest, PrintAndPDFFailuresEndTheRunWithNoOnce)
{
    const QByteArray page = "<html><head><title>Report</title></head><body><p>Body</p></body></html>";
    {
        SCOPED_TRACE("save panel cancelled");
        KXDirectRun run(KXReportExportTypePDF, KXReportTypeShootingDay, page);
        ASSERT_TRUE(run.made);
        // The cancel answer carries no path. The run must end with false although nothing went
        // wrong.
        presenter->answerSavePanel({KPModalResponseCancel, {}});
        KXReportPrintController controller(QStringLiteral("Title"));
        EXPECT_EQ(run.run(controller), QList<bool>({false}));
        EXPECT_TRUE(controller.checkSafariVersion());
    }
    {
        SCOPED_TRACE("temporary HTML missing");
        // The null array leaves the HTML file out while the rest of the session's state is in
        // place.
        KXDirectRun run(KXReportExportTypePDF, KXReportTypeShootingDay, QByteArray());
        ASSERT_TRUE(run.made);
        const QString target = answerSave(QStringLiteral("missing.pdf"));
        const auto log = std::make_shared<KXCollectingAppender>();
        // Collecting starts before the run and stops right after it, so that only messages from
        // this run are searched.
        log->start();
        KXReportPrintController controller(QStringLiteral("Title"));
        EXPECT_EQ(run.run(controller), QList<bool>({false}));
        log->stop();
        bool logged = false;
        // Only the beginning of the message is compared, because the rest holds a temporary path
        // and a reason.
        for (const QString& message : log->messagesUpToLevel(0))
            logged = logged ||
                     message.startsWith(QStringLiteral("Could not load temporary report html from file at url file://"));
        EXPECT_TRUE(logged);
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    {
        SCOPED_TRACE("renderer killed");
        KXDirectRun run(KXReportExportTypePDF, KXReportTypeShootingDay, page);
        ASSERT_TRUE(run.made);
        const QString target = answerSave(QStringLiteral("killed.pdf"));
        KXReportPrintController controller(QStringLiteral("Title"));
        // The page exists as soon as the controller does, so the handler can be connected before
        // anything is loaded.
        QWebEnginePage* web = controller.webViewController()->page();
        bool killed = false;
        // The controller connected its own handler earlier, so it has already asked for the width
        // when the renderer is killed. The loss therefore falls into the middle of the run, after
        // a successful load.
        QObject::connect(web, &QWebEnginePage::loadFinished, web, [&](bool) {
            const qint64 pid = web->renderProcessPid();
            if (pid > 0 && !killed)
                killed = ::kill(pid_t(pid), SIGKILL) == 0;
        });
        // Losing the renderer may disturb several pending steps, yet the run has to report one
        // false result.
        EXPECT_EQ(run.run(controller), QList<bool>({false}));
        EXPECT_TRUE(killed);
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    {
        SCOPED_TRACE("print dialog cancelled");
        KXDirectRun run(KXReportExportTypePrint, KXReportTypeShootingDay, page);
        ASSERT_TRUE(run.made);
        KXReportPrintController controller(QStringLiteral("Title"));
        bool rejected = false;
        EXPECT_EQ(run.run(controller,
                          [&] {
                              // The dialog appears some time after the run has started, so the
                              // callback waits until it is visible and then rejects it once.
                              if (QDialog* dialog = controller.printDialog(); dialog && dialog->isVisible() && !rejected) {
                                  rejected = true;
                                  dialog->reject();
                              }
                          }),
                  QList<bool>({false}));
        EXPECT_TRUE(rejected);
        // The temporary PDF was made for the printer.
        EXPECT_EQ(kxPages(controller.targetPath()), 1);
    }
}

TEST_F(KXReportPrintTest, AWideDocumentGetsTheEnlargedPaper)
{
    if (!kxHasPopplerAndQpdf())
        GTEST_SKIP() << "poppler-utils or qpdf is not installed";
    // 1600 CSS pixels: 1200 points.
    KXDirectRun run(KXReportExportTypePDF, KXReportTypeShootingDay,
                    "<html><head><style>body{margin:0}</style></head><body><div style=\"width:1600px;height:40px;"
                    "background:#ccc\">Wide</div></body></html>");
    ASSERT_TRUE(run.made);
    const QString target = answerSave(QStringLiteral("wide.pdf"));
    KXReportPrintController controller(QStringLiteral("Title"));
    // The body has no margin, so the div alone sets the document's width and the expected numbers
    // below are exact.
    ASSERT_EQ(run.run(controller), QList<bool>({true}));
    const KXReportPageLayout shared = KXReportPageLayout::shared(false);
    const QSizeF area = shared.imageable();
    EXPECT_DOUBLE_EQ(controller.webViewController()->documentWidth(), 1200.0);
    // The document shrinks from 1200 to 1000 points, a factor of 1.2, and the height of its
    // printable area by the same factor. The margins are added unscaled.
    const QSizeF expected(1000.0 + shared.margins.left() + shared.margins.right(),
                          1200.0 * area.height() / area.width() / 1.2 + shared.margins.top() + shared.margins.bottom());
    const QSizeF page = kxPageSize(target);
    // The tolerance allows for rounding of the paper when the engine writes the PDF.
    EXPECT_NEAR(page.width(), expected.width(), 1.5);
    EXPECT_NEAR(page.height(), expected.height(), 1.5);
    EXPECT_DOUBLE_EQ(controller.webViewController()->zoomFactor(), 1 / 1.2);
}

TEST_F(KXReportPrintTest, ANarrowClipReportStaysOnLandscapeA4)
{
    if (!kxHasPopplerAndQpdf())
        GTEST_SKIP() << "poppler-utils or qpdf is not installed";
    // A document that fits the page keeps the shared paper: A4 turned, which is no reason to
    // print it upright.
    KXDirectRun run(KXReportExportTypePDF, KXReportTypeClip,
                    "<html><head><style>body{margin:0}</style></head><body><div style=\"width:200px\">Narrow</div>"
                    "</body></html>");
    ASSERT_TRUE(run.made);
    const QString target = answerSave(QStringLiteral("narrow-clips.pdf"));
    KXReportPrintController controller(QStringLiteral("Title"));
    ASSERT_EQ(run.run(controller), QList<bool>({true}));
    // An upright print would give 595 x 842 here. Rounding to whole points leaves out the
    // fractions of A4.
    EXPECT_EQ(kxPageSize(target).toSize(), QSize(842, 595));
}

TEST_F(KXReportPrintTest, EveryPageOfASevenPageReportCountsItselfInTheFooter)
{
    if (!kxHasPopplerAndQpdf())
        GTEST_SKIP() << "poppler-utils or qpdf is not installed";
    QByteArray html = "<html><head><title>Report</title></head><body>";
    // The seventh block also asks for a break after it. The count of seven below shows that this
    // adds no blank page at the end.
    for (int page = 1; page <= 7; ++page)
        html += "<div style=\"page-break-after: always\">Body page " + QByteArray::number(page) + "</div>";
    KXDirectRun run(KXReportExportTypePDF, KXReportTypeShootingDay, html + "</body></html>");
    ASSERT_TRUE(run.made);
    const QString target = answerSave(QStringLiteral("seven.pdf"));
    KXReportPrintController controller(QStringLiteral("Title"));
    ASSERT_EQ(run.run(controller), QList<bool>({true}));
    // An assertion rather than an expectation, since the texts of page 3 mean little if the count
    // is wrong.
    ASSERT_EQ(kxPages(target), 7);
    const QString third = kxPageText(target, 3);
    EXPECT_TRUE(third.contains(QStringLiteral("3/7"))) << third.toStdString();
    EXPECT_TRUE(third.contains(controller.footerStrings().first()));
    EXPECT_TRUE(third.contains(QStringLiteral("Shooting Day Report")));
    EXPECT_TRUE(third.contains(QStringLiteral("Body page 3")));
    // Looks at a page in the middle, because the paper has to hold beyond the first page.
    EXPECT_EQ(kxPageSize(target, 3).toSize(), QSize(595, 842));
}

TEST_F(KXReportPrintTest, TheReportPageFetchesNothingFromTheNetwork)
{
    QTcpServer listener;
    // No port is given, so the system picks a free one, which is read back for the URL.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so the loop takes them all and
        // counts each.
        while (QTcpSocket* socket = listener.nextPendingConnection()) {
            ++connections;
            socket->close();
        }
    });
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(listener.serverPort());
    // A style sheet, an image and a frame ask for the address in three different ways, so a rule
    // for one kind of request would not be enough.
    KXDirectRun run(KXReportExportTypePDF, KXReportTypeShootingDay,
                    "<html><head><link rel=\"stylesheet\" href=\"" + url +
                        "/styles.css\"></head><body><p>Body</p>"
                        "<img src=\"" +
                        url + "/\"><iframe src=\"" + url + "/frame\"></iframe></body></html>");
    ASSERT_TRUE(run.made);
    answerSave(QStringLiteral("offline.pdf"));
    KXReportPrintController controller(QStringLiteral("Title"));
    // The refused requests must not fail the load: the report is still saved, just without those
    // parts.
    EXPECT_EQ(run.run(controller), QList<bool>({true}));
    // Gives a connection that was started late the time to reach the listener before the count is
    // read.
    kxTurn(500);
    EXPECT_EQ(connections, 0);
}

TEST_F(KXReportPrintTest, UserTextsShowLiterallyInThePDFAndTheTitleStaysTheReports)
{
    if (!kxHasPopplerAndQpdf())
        GTEST_SKIP() << "poppler-utils or qpdf is not installed";
    // Texts that would act as markup if they were put into the HTML unescaped. They serve as names
    // in the fixture, and the bold text is passed beside them.
    const QStringList names = {QStringLiteral("<img src=x onerror=\"document.title='X'\">"),
                               QStringLiteral("<script>document.title='X'</script>")};
    KXReportFixture library(QStringLiteral("Safety PDF"), names, QStringLiteral("<b>bold</b>"));
    ASSERT_TRUE(library.saved) << library.saveError.toStdString();
    const auto generator = kxPrintGenerator(KXReportTypeClip, KXReportExportTypePDF, library);
    const QString path = answerSave(QStringLiteral("safety.pdf"));
    KXRecordingFinish finish;
    ASSERT_TRUE(kxRunGenerator(generator, finish, 180));
    ASSERT_EQ(finish.results, QList<bool>({true}));
    QString text;
    // The texts of all pages are joined, since the test does not depend on which page a name
    // falls.
    for (int page = 1; page <= kxPages(path); ++page)
        text += kxPageText(path, page);
    // The tags can be read in the PDF only if they were escaped on the way; as real markup they
    // would leave no such text.
    EXPECT_TRUE(text.contains(QStringLiteral("<img src=x onerror=\"document.title='X'\">"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<script>document.title='X'</script>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<b>bold</b>")));

    // Markup that did get into a page runs no script there: the title stays the page's.
    KXDirectRun direct(KXReportExportTypePDF, KXReportTypeClip,
                       "<html><head><title>Clip Report</title></head><body><img src=x onerror=\"document.title='X'\">"
                       "<script>document.title='X'</script><p>Body</p></body></html>");
    // This second part skips the generator and puts real tags into the HTML, so it tests the
    // page's settings and not the escaping.
    ASSERT_TRUE(direct.made);
    answerSave(QStringLiteral("scripts.pdf"));
    KXReportPrintController controller(QStringLiteral("Title"));
    EXPECT_EQ(direct.run(controller), QList<bool>({true}));
    // The controller still holds its page after the run. A script that had run would have changed
    // the title to "X".
    EXPECT_EQ(controller.webViewController()->page()->title(), QStringLiteral("Clip Report"));
}

// A CUPS scheduler of its own in a private folder, with one raw queue whose backend writes each
// job into a file.
class KXCupsSink
{
public:
    // Sets up folder, configuration, scheduler and queue in that order, since each needs the one
    // before. A false result comes with a reason, which the caller uses to skip the test instead
    // of failing it.
    bool start(QString* why)
    {
        if (geteuid() != 0) {
            *why = QStringLiteral("a private print scheduler needs root here");
            return false;
        }
        if (!kxHasTool(QStringLiteral("cupsd")) && !QFileInfo::exists(QStringLiteral("/usr/sbin/cupsd"))) {
            *why = QStringLiteral("cupsd is not installed");
            return false;
        }
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/cups/filter"))) {
            *why = QStringLiteral("the CUPS filters are not installed");
            return false;
        }
        const QString d = kxCupsFolder();
        // Clears what an earlier process with the same ID may have left, above all an old socket,
        // which the wait below would take for a running scheduler.
        QDir(d).removeRecursively();
        for (const char* sub : {"etc", "spool", "cache", "state", "log", "tmp", "bin/backend"})
            QDir().mkpath(d + QLatin1Char('/') + QLatin1String(sub));
        // The scheduler looks for its helpers below the private folder, so the installed ones are
        // linked in. The backend folder is a real one and holds only the sink.
        for (const char* link : {"cgi-bin", "daemon", "filter", "monitor", "notifier", "driver"})
            QFile::link(QStringLiteral("/usr/lib/cups/") + QLatin1String(link),
                        d + QStringLiteral("/bin/") + QLatin1String(link));
        write(d + QStringLiteral("/etc/cupsd.conf"),
              QStringLiteral("Listen %1/cups.sock\nLogLevel warn\n<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                             "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n<Policy default>\n<Limit All>\n"
                             "Order deny,allow\n</Limit>\n</Policy>\n")
                  .arg(d));
        // Moves configuration, spool, cache, state and logs into the private folder, so that the
        // system's own print queues are not touched.
        write(d + QStringLiteral("/etc/cups-files.conf"),
              QStringLiteral(
                  "ServerRoot %1/etc\nServerBin %1/bin\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                  "TempDir %1/tmp\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                  "Sandboxing Relaxed\n")
                  .arg(d));
        const QString backend = d + QStringLiteral("/bin/backend/sink");
        // Called without arguments, the script lists its device. Otherwise it copies the job from
        // the file in the sixth argument or from standard input. Writing to a ".part" file and
        // renaming it makes the output appear only when it is complete, which the test relies on
        // when it waits for the file.
        write(backend, QStringLiteral("#!/bin/sh\nif [ $# -eq 0 ]; then echo 'file sink \"Unknown\" \"Sink\"'; exit 0; fi\n"
                                      "out=\"${DEVICE_URI#sink:}\"\nif [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; "
                                      "else cat > \"$out.part\"; fi\nmv \"$out.part\" \"$out\"\n"));
        // CUPS runs a backend as root when group and others have no access to it, which lets it
        // write into this folder.
        QFile::setPermissions(backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The option "-f" keeps the scheduler in the foreground, so it stays the child process
        // that the destructor can end.
        mScheduler.start(QStringLiteral("/usr/sbin/cupsd"),
                         {QStringLiteral("-f"), QStringLiteral("-c"), d + QStringLiteral("/etc/cupsd.conf"),
                          QStringLiteral("-s"), d + QStringLiteral("/etc/cups-files.conf")});
        if (!mScheduler.waitForStarted(10000)) {
            *why = QStringLiteral("cupsd did not start");
            return false;
        }
        QDeadlineTimer deadline(15000);
        // The process has started before its socket exists, and lpadmin could not connect until
        // then.
        while (!QFileInfo::exists(d + QStringLiteral("/cups.sock")) && !deadline.hasExpired())
            kxTurn(100);
        int code = -1;
        QProcess admin;
        // Given after the queue's name, "-E" enables the queue and lets it accept jobs. A raw
        // queue hands the data on unfiltered, so the sink receives the PDF as it was sent.
        admin.start(QStringLiteral("lpadmin"),
                    {QStringLiteral("-p"), QStringLiteral("KorvaneSink"), QStringLiteral("-E"), QStringLiteral("-v"),
                     QStringLiteral("sink:") + output(), QStringLiteral("-m"), QStringLiteral("raw")});
        admin.waitForFinished(30000);
        // A crash leaves no usable exit code, so it is turned into -1 and treated like any other
        // failure.
        code = admin.exitStatus() == QProcess::NormalExit ? admin.exitCode() : -1;
        if (code != 0) {
            *why = QStringLiteral("lpadmin could not add the sink: ") + QString::fromUtf8(admin.readAllStandardError());
            return false;
        }
        return true;
    }
    ~KXCupsSink()
    {
        // Also reached when start gave up early. The scheduler has to end before its folder is
        // removed, or it could still write there.
        if (mScheduler.state() != QProcess::NotRunning) {
            mScheduler.terminate();
            mScheduler.waitForFinished(10000);
        }
        QDir(kxCupsFolder()).removeRecursively();
    }
    QString output() const { return kxCupsFolder() + QStringLiteral("/printed.pdf"); }

private:
    static void write(const QString& path, const QString& text)
    {
        QFile file(path);
        // A file that cannot be written is passed over here; it shows later when the scheduler or
        // the queue does not come up.
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }
    QProcess mScheduler;
};

TEST_F(KXReportPrintTest, PrintingAReportSendsItsPagesToThePrinter)
{
    if (!kxHasPopplerAndQpdf())
        GTEST_SKIP() << "poppler-utils or qpdf is not installed";
    // Declared before the controller, so the scheduler outlives it and is still there to deliver
    // the job.
    KXCupsSink sink;
    QString why;
    if (!sink.start(&why))
        GTEST_SKIP() << why.toStdString();
    QByteArray html = "<html><head><title>Report</title></head><body>";
    for (int page = 1; page <= 3; ++page)
        html += "<div style=\"page-break-after: always\">Page " + QByteArray::number(page) + "</div>";
    html += "</body></html>";
    KXDirectRun run(KXReportExportTypePrint, KXReportTypeShootingDay, html);
    ASSERT_TRUE(run.made);
    KXReportPrintController controller(QStringLiteral("Printed Report"));
    bool accepted = false;
    // The cast gives null until the controller has opened its dialog. The queue's name is set on
    // the dialog's printer before accepting, because the controller goes on printing with that
    // printer.
    const QList<bool> results = run.run(controller, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(controller.printDialog());
        if (dialog && dialog->isVisible() && !accepted) {
            accepted = true;
            dialog->printer()->setPrinterName(QStringLiteral("KorvaneSink"));
            dialog->accept();
        }
    });
    EXPECT_EQ(results, QList<bool>({true}));
    ASSERT_TRUE(accepted);
    const int pages = kxPages(controller.targetPath());
    EXPECT_GE(pages, 3);
    // The controller finishes once the job is handed over, while the scheduler delivers it in its
    // own time, so the output file has to be waited for separately.
    QDeadlineTimer deadline(60000);
    while (!QFileInfo::exists(sink.output()) && !deadline.hasExpired())
        kxTurn(200);
    ASSERT_TRUE(QFileInfo::exists(sink.output()));
    // Both counts come from real files, so a page lost or doubled between the stamped PDF and the
    // printer would show.
    EXPECT_EQ(kxPages(sink.output()), pages);
}

} // namespace
