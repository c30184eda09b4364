// The PDF of a clip report of 5,000 clips: the print controller's whole road (load, layout,
// printToPdf, stamping on a worker, the write) against printToPdf alone on the same HTML, and
// the longest stall of the main thread during the controller's run against the run's time.
#include "bench/KorvaneBenchGoal.h"

#include "platform/core/KPFolders.h"
#include "platform/ui/KPPresenter.h"
#include "reports/generation/KXReportGenerator.h"
#include "reports/generation/KXReportXSLT.h"
#include "reports/print/KXReportPageLayout.h"
#include "reports/print/KXReportPrintController.h"
#include "reports/print/KXReportPrintSetup.h"
#include "reports/session/KXReportSession.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <libxml/parser.h>

namespace {

constexpr int kxPrintBenchClips = 5000;

// A clip report document of the clips, as the generator writes it (the parts the template reads).
QByteArray kxPrintBenchDocument()
{
    // The fields that apply to the whole report come first, followed by the list that the loop
    // fills with versions.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Folder id=\"F\"><name>Day 1</name>"
                     "<projectTitle>Bench</projectTitle><reportName>Clip Report</reportName>"
                     "<reportDateString>1/2/26 3:04 PM UTC</reportDateString><productName>Korvane Xandorack</productName>"
                     "<versionsDependingOnShowingResiduals>";
    for (int i = 0; i < kxPrintBenchClips; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Letters in front of the number keep the ids of version, clip and user info distinct:
        // clip 61 has V61, C61 and U61 and lasts "1 sec". The ampersands of the star references
        // are escaped, so parsing leaves the reference as text and not the star itself.
        xml += "<VideoVersion id=\"V" + n + "\"><mediaBinName>A</mediaBinName><VideoClip id=\"C" + n +
               "\" relationship=\"owner\"><name>A001C" + n + "</name><durationHumanReadable>" + QByteArray::number(i % 60) +
               " sec</durationHumanReadable><fileSizeHumanReadable>1.0 GB</fileSizeHumanReadable>"
               "<UserInfo id=\"U" +
               n + "\" relationship=\"userInfo\"><comment>take " + n +
               "</comment><ratingIcon>&amp;#9733;&amp;#9733;&amp;#9734;&amp;#9734;&amp;#9734;</ratingIcon></UserInfo>"
               "</VideoClip></VideoVersion>";
    }
    // The visible columns are elements named after their key path with the title as text. The dots
    // are legal in XML names.
    xml += "</versionsDependingOnShowingResiduals><visibleInformation><owner.name>Clip</owner.name>"
           "<videoClip.durationHumanReadable>Duration</videoClip.durationHumanReadable>"
           "<owner.userInfo.ratingIcon>Rating</owner.userInfo.ratingIcon><owner.userInfo.comment>Comment</"
           "owner.userInfo.comment>"
           "<owner.fileSizeHumanReadable>Size</owner.fileSizeHumanReadable><mediaBinName>Bin</mediaBinName>"
           "</visibleInformation></Folder>\n";
    return xml;
}

// Turns the event loop until done, noting the longest gap between turns of a 5 ms timer.
double kxPrintBenchRun(const std::function<bool()>& done, qint64* longestStall)
{
    QElapsedTimer run;
    QElapsedTimer tick;
    run.start();
    tick.start();
    qint64 longest = 0;
    QTimer timer;
    timer.setInterval(5);
    // restart returns the time since the last turn and starts again at once, so no gap between
    // turns goes uncounted. An idle loop gives about 5 ms, so the result includes the timer's own
    // interval: work that blocks for 40 ms shows as 40 or a little more.
    QObject::connect(&timer, &QTimer::timeout, [&] { longest = std::max(longest, tick.restart()); });
    timer.start();
    // The loop gives up after ten minutes and the function returns the time spent until then.
    QDeadlineTimer deadline(600000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    // The printToPdf measurement passes null here because it has no use for the stall.
    if (longestStall)
        *longestStall = longest;
    return double(run.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    // Stays ahead of the QApplication, since process-wide Qt settings may come too late once the
    // application object exists.
    KXReportPrintSetup::prepareProcess();
    QApplication application(argc, argv);
    bool holds = true;
    KXReportSession& session = KXReportSession::sharedSession();
    session.setReportExportType(KXReportExportTypePDF);
    session.setReportType(KXReportTypeClip);
    session.setExportTitle(QStringLiteral("Clip Report - Bench - 1-2-26"));
    QString error;
    session.makeTemporaryDirectory(&error);
    // No object ids are needed: this generator supplies the stylesheet, its path and the CSS
    // files, while the XML comes from kxPrintBenchDocument.
    KXClipReportGenerator generator(KXReportExportTypePDF, {}, {});
    const QByteArray xslt = generator.xsltStringWithError(&error);
    const QByteArray xml = kxPrintBenchDocument();
    // Returns null when the XML does not parse, which is why the next test checks the document
    // before the transform uses it. XML_PARSE_NONET keeps the parser from fetching over the
    // network.
    xmlDocPtr document = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    QByteArray html;
    if (!document ||
        !KXReportXSLT::transform(xslt, QUrl::fromLocalFile(generator.pathToXSLT()).toEncoded(), document, &html, &error)) {
        std::printf("could not make the report's HTML: %s\n", qPrintable(error));
        return 1;
    }
    // The HTML is in its own byte array by now, so the parsed document can go before the timed
    // parts begin.
    xmlFreeDoc(document);
    const QString htmlPath = KXReportHelper::temporaryHTMLReportPath();
    {
        // The inner block closes the file, and so flushes it, before a page loads it.
        QFile file(htmlPath);
        file.open(QIODevice::WriteOnly);
        file.write(html);
    }
    // The CSS and extra files are copied before either side loads the page, so both lay out the
    // same styled document.
    generator.copyCSSFileAndExtraFilesToDirectory(KXReportHelper::temporaryReportDirectory());
    const QString out = KPFolders::makeTemporaryFolder(QStringLiteral("reportprintbench"));

    // printToPdf alone: load, then render on the shared landscape page.
    double alone = 1e9;
    for (int round = 0; round < 2; ++round) {
        // A new profile and page for each round. The profile is declared first so that it is
        // destroyed last: a page must not outlive its profile.
        QWebEngineProfile profile;
        QWebEnginePage page(&profile);
        bool finished = false;
        QByteArray pdf;
        const KXReportPageLayout info = KXReportPageLayout::shared(true);
        // Printing starts from the load signal, so the time covers load and render. The callback
        // stores the bytes before setting finished, which ends the event loop. Portrait keeps the
        // paper's width and height as given; Landscape would swap them.
        QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool) {
            page.printToPdf([&](const QByteArray& bytes) { pdf = bytes, finished = true; },
                            QPageLayout(QPageSize(info.paper, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                        QPageLayout::Portrait, info.margins, QPageLayout::Point));
        });
        page.load(QUrl::fromLocalFile(htmlPath));
        alone = std::min(alone, kxPrintBenchRun([&] { return finished; }, nullptr));
    }

    // The controller's road.
    auto scripted = std::make_unique<KPScriptedPresenter>();
    // install takes ownership of the presenter, so this plain pointer is kept for queuing answers
    // and must not be used after install(nullptr).
    KPScriptedPresenter* presenter = scripted.get();
    KPPresenter::install(std::move(scripted));
    double road = 1e9;
    qint64 stall = 0;
    for (int round = 0; round < 2; ++round) {
        // The answer is queued before the save begins, so the save panel needs no user. The rounds
        // write bench0.pdf and bench1.pdf.
        presenter->answerSavePanel({KPModalResponseOK, {QDir(out).filePath(QStringLiteral("bench%1.pdf").arg(round))}});
        KXReportPrintController controller(session.exportTitle());
        bool finished = false;
        controller.didFinish = [&](bool) { finished = true; };
        qint64 longest = 0;
        // Starting the save from the event loop puts its synchronous work between two timer turns,
        // inside both the measured time and the stall. A direct call here would run before either
        // clock had started.
        QTimer::singleShot(0, [&] { controller.saveReportAsPDF(); });
        const double time = kxPrintBenchRun([&] { return finished; }, &longest);
        // The stall is taken from the faster round together with its time, so the ratio below
        // compares two numbers of the same run.
        if (time < road) {
            road = time;
            stall = longest;
        }
    }
    KPPresenter::install(nullptr);
    std::printf("printToPdf alone %.0f ms, render and stamping %.0f ms, longest main-thread stall %lld ms\n", alone * 1000,
                road * 1000, qlonglong(stall));
    holds = korvaneBenchGoal("clip report PDF of 5,000 clips: render and stamping vs printToPdf alone", road / alone,
                             "<=", 1.3, "x") &&
            holds;
    // The stall is in milliseconds and the road in seconds: 200 ms in a run of 5 s gives 0.04 and
    // passes, 300 ms gives 0.06 and fails.
    holds = korvaneBenchGoal("longest main-thread stall during the PDF run vs the run", double(stall) / 1000.0 / road,
                             "<=", 0.05, "x") &&
            holds;
    // The temporary data holds the HTML that the rounds load, so it is removed after the last one.
    session.removeTemporaryData();
    QDir(out).removeRecursively();
    return holds ? 0 : 1;
}
