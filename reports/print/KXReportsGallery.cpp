/*
 * Turns small sample documents into gallery widgets that show a rendered report page. Sample XML
 * goes through a generator's style sheet into an HTML file, the web engine prints that file to PDF
 * bytes, and the first PDF page is drawn into a label. A step that fails returns an empty value
 * which the next steps pass on, so the label ends up with a text instead of a picture. All of it
 * happens inside the build call, which runs a local event loop while the engine works.
 */
#include "reports/print/KXReportsGallery.h"

#include "platform/core/KPFolders.h"
#include "platform/ui/KPGallery.h"
#include "reports/generation/KXReportGenerator.h"
#include "reports/generation/KXReportXSLT.h"
#include "reports/print/KXReportPDFStamping.h"
#include "reports/print/KXReportPageLayout.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <libxml/parser.h>

namespace {

// Elements shared by both samples. They have no common root, so they are well formed only inside
// the Folder element that the callers put around them.
const QByteArray kxGalleryHeader = "<projectTitle>Feature</projectTitle><projectUID>P</projectUID>"
                                   "<reportDateString>3/14/26 6:30 PM UTC</reportDateString>"
                                   "<startDateString>3/14/26 8:02 AM UTC</startDateString>"
                                   "<endDateString>3/14/26 5:41 PM UTC</endDateString>"
                                   "<productName>Korvane Xandorack</productName><name>Day 12</name>";

// The texts go in unescaped, so callers must pass valid XML. The share is a fraction of one: 58
// clips of 64 files are given as 0.906.
QByteArray kxGalleryStat(const char* name, int count, const char* duration, const char* size, double share,
                         const QByteArray& extra = {})
{
    return "<stat><count>" + QByteArray::number(count) + "</count><duration>" + duration + "</duration><name>" + name +
           "</name><percentage>" + QByteArray::number(share) + "</percentage><size>" + size + "</size>" + extra + "</stat>";
}

QByteArray kxGalleryDay()
{
    QByteArray xml =
        "<Folder id=\"D\"><reportName>Shooting Day Report</reportName>" + kxGalleryHeader +
        "<stats id=\"statistics\"><name>Statistics</name>" + kxGalleryStat("All Files", 64, "1:12:40 h", "812.4 GB", 1) +
        kxGalleryStat("Clips", 58, "1:12:40 h", "811.9 GB", 0.906) + kxGalleryStat("Sidecars", 4, "0 sec", "0.4 MB", 0.062) +
        kxGalleryStat("Flagged", 9, "11:02 min", "122.0 GB", 0.14) + "</stats><stats id=\"ratingStats\"><name>Ratings</name>";
    // Rating 3 gives a count of 10 - 3 = 7, a share of 7 / 58 and three filled stars followed by
    // two empty ones.
    for (int rating = 5; rating >= 0; --rating) {
        QByteArray stars;
        for (int i = 0; i < 5; ++i)
            stars += i < rating ? "&amp;#9733;" : "&amp;#9734;";
        xml += kxGalleryStat("r", 10 - rating, "4:00 min", "40.0 GB", (10 - rating) / 58.0,
                             "<ratingIcon>" + stars + "</ratingIcon>");
    }
    xml += "</stats><stats id=\"labelStats\"><name>Labels</name>";
    const char* labels[] = {"No Label", "Best Take", "Average Take"};
    // The counts fall by five: 20 for "No Label", 15 for "Best Take" and 10 for "Average Take".
    // The icon paths are relative to the HTML file.
    for (int label = 0; label < 3; ++label)
        xml += kxGalleryStat("l", 20 - label * 5, "20:00 min", "200.0 GB", (20 - label * 5) / 58.0,
                             "<labelIconURL>img/label" + QByteArray::number(label) + ".png</labelIconURL><labelString>" +
                                 labels[label] + "</labelString>");
    // The element names repeat the ids of the three stats blocks above, so a block added there
    // needs its name here too.
    xml += "</stats><visibleInformation><statistics/><ratingStats/><labelStats/></visibleInformation></Folder>";
    return xml;
}

QByteArray kxGalleryClips()
{
    QByteArray xml = "<Folder id=\"C\"><reportName>Clip Report</reportName>" + kxGalleryHeader +
                     "<stats id=\"versionsSummary\"><name>Report Summary</name>" +
                     kxGalleryStat("Report Summary", 12, "14:30 min", "168.2 GB", 1) +
                     "</stats><versionsDependingOnShowingResiduals>";
    // The remainders vary the rows over different cycles. Clip 12 has no filled star (12 % 6 = 0),
    // label 4 (12 % 8), the comment "Boom in shot" and the flag on; clip 5 has five stars, label
    // 5, "Good" and the flag off.
    for (int i = 1; i <= 12; ++i) {
        const QByteArray n = QByteArray::number(i);
        QByteArray stars;
        for (int s = 0; s < 5; ++s)
            stars += s < i % 6 ? "&amp;#9733;" : "&amp;#9734;";
        xml += "<VideoVersion id=\"V" + n + "\"><mediaBinName>A-Cam</mediaBinName><VideoClip id=\"K" + n +
               "\" relationship=\"owner\"><name>A012C00" + n + "_260314_R1AB</name><durationHumanReadable>1:1" + n +
               " min</durationHumanReadable><fileSizeHumanReadable>14.0 GB</fileSizeHumanReadable><codecName>ProRes 4444 "
               "XQ</codecName>"
               "<UserInfo id=\"U" +
               n + "\" relationship=\"userInfo\"><comment>" + (i % 3 ? "Good" : "Boom in shot") + "</comment><ratingIcon>" +
               stars + "</ratingIcon><labelIconURL>img/label" + QByteArray::number(i % 8) +
               ".png</labelIconURL><flagIconURL>img/flag" + (i % 4 ? "off" : "on") +
               ".png</flagIconURL></UserInfo>"
               "</VideoClip></VideoVersion>";
    }
    // Here the element names are the paths of the values and the texts are the column titles, the
    // same pairs that setVisibleHeaders takes for a real clip report.
    xml += "</versionsDependingOnShowingResiduals><visibleInformation><owner.name>Clip</owner.name>"
           "<videoClip.durationHumanReadable>Duration</videoClip.durationHumanReadable><videoClip.codecName>Codec</"
           "videoClip.codecName>"
           "<owner.userInfo.ratingIcon>Rating</owner.userInfo.ratingIcon><owner.userInfo.labelIconURL>Label</"
           "owner.userInfo.labelIconURL>"
           "<owner.userInfo.flagIconURL>Flag</owner.userInfo.flagIconURL><owner.userInfo.comment>Comment</"
           "owner.userInfo.comment>"
           "<owner.fileSizeHumanReadable>Size</owner.fileSizeHumanReadable><mediaBinName>Bin</mediaBinName>"
           "</visibleInformation></Folder>";
    return xml;
}

// The sample's HTML in a folder with its style sheets and images; empty on failure.
QString kxGalleryHTML(KXReportGenerator& generator, const QByteArray& xml, const QString& folder, bool saved)
{
    QString error;
    const QByteArray xslt = generator.xsltStringWithError(&error);
    xmlDocPtr document = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    QByteArray html;
    // The order of the conditions matters: a document that could not be parsed, or an empty style
    // sheet, ends the test before transform is called.
    const bool made =
        document && !xslt.isEmpty() &&
        KXReportXSLT::transform(xslt, QUrl::fromLocalFile(generator.pathToXSLT()).toEncoded(), document, &html, &error);
    // The tree belongs to this function whether or not the transform worked, so it is freed before
    // the early return.
    if (document)
        xmlFreeDoc(document);
    if (!made)
        return {};
    Q_UNUSED(saved);
    // The HTML refers to files such as "img/label0.png" by relative path, so they have to lie
    // beside it before the page is loaded.
    generator.copyCSSFileAndExtraFilesToDirectory(folder);
    const QString path = folder + QStringLiteral("/index.html");
    QFile file(path);
    // A short write counts as failure. On success the file is closed when the function returns, so
    // its content is on disk before the engine opens it.
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size())
        return {};
    return path;
}

// The page rendered by the web engine into a PDF (stamped as the printing does), waited for.
QByteArray kxGalleryPDF(const QString& htmlPath, bool landscape, bool stamped, const QString& kind)
{
    // Declared before the page, so it is destroyed after it; a web page must not outlive its
    // profile.
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    page.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    page.settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    QByteArray pdf;
    bool done = false;
    const KXReportPageLayout info = KXReportPageLayout::shared(landscape);
    // A failed load also sets done, leaving the bytes empty, so that the loop below does not wait
    // out its full minute.
    QObject::connect(&page, &QWebEnginePage::loadFinished, &page, [&](bool ok) {
        if (!ok) {
            done = true;
            return;
        }
        page.printToPdf([&](const QByteArray& bytes) { pdf = bytes, done = true; },
                        QPageLayout(QPageSize(info.paper, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                    QPageLayout::Portrait, info.margins, QPageLayout::Point));
    });
    page.load(QUrl::fromLocalFile(htmlPath));
    QDeadlineTimer deadline(60000);
    // Both engine answers arrive through the event loop, so blocking here without processing
    // events would wait for nothing. Other events of the application are delivered meanwhile as
    // well.
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (pdf.isEmpty() || !stamped)
        return pdf;
    QString error;
    return KXReportPDFStamping::stamp(pdf, {kind, QStringLiteral("3/14/26 6:30 PM UTC"), QStringLiteral("Korvane Xandorack")},
                                      info.margins, &error);
}

QImage kxGalleryFirstPage(const QByteArray& pdf, const QSize& size)
{
    // QBuffer works on an array it can modify and keeps a pointer to it. Array and buffer are
    // declared before the document, so both outlive its reading.
    QByteArray data = pdf;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return {};
    QSizeF points = document.pagePointSize(0);
    // Scaled to fit inside the size with its proportions kept: a page of 595 x 842 points in 640 x
    // 900 becomes 636 x 900.
    points.scale(QSizeF(size), Qt::KeepAspectRatio);
    const QImage rendered = document.render(0, points.toSize());
    // On paper: what the page leaves unpainted is white.
    QImage image(rendered.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, rendered);
    return image;
}

QWidget* kxGalleryPageWidget(const QImage& image, const QSize& size)
{
    // The label has no parent, so whoever receives it takes ownership. Its fixed size holds even
    // for a smaller picture, which is centred with grey around it.
    auto* label = new QLabel();
    label->setFixedSize(size);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background: #808080"));
    if (image.isNull())
        label->setText(QStringLiteral("The report could not be rendered."));
    else
        label->setPixmap(QPixmap::fromImage(image));
    return label;
}

QWidget* kxGalleryBuild(int kind, bool pdfPage, const QSize& size)
{
    // The folder and its files are deleted when the function returns. By then the picture is in
    // memory and the label needs no file.
    QTemporaryDir folder(KPFolders::temporaryDirectory() + QStringLiteral("/report-gallery-XXXXXX"));
    std::unique_ptr<KXReportGenerator> generator;
    // The generators get empty object IDs because just their style sheet and extra files are used;
    // the content comes from the sample XML.
    if (kind == KXReportTypeClip)
        generator = std::make_unique<KXClipReportGenerator>(pdfPage ? KXReportExportTypePDF : KXReportExportTypeHTML,
                                                            KPManagedObjectID(), KPManagedObjectID());
    else
        generator =
            std::make_unique<KXFolderReportGenerator>(KXReportExportTypeHTML, KPManagedObjectID(), KPManagedObjectID());
    const QString html =
        folder.isValid()
            ? kxGalleryHTML(*generator, kind == KXReportTypeClip ? kxGalleryClips() : kxGalleryDay(), folder.path(), !pdfPage)
            : QString();
    // Clip reports use landscape paper and day reports upright paper. Header and footer are
    // stamped only for the PDF page, so the HTML pages show the engine's bare output.
    const QByteArray pdf = html.isEmpty() ? QByteArray()
                                          : kxGalleryPDF(html, kind == KXReportTypeClip, pdfPage,
                                                         kind == KXReportTypeClip ? QStringLiteral("Clip Report")
                                                                                  : QStringLiteral("Shooting Day Report"));
    return kxGalleryPageWidget(kxGalleryFirstPage(pdf, size), size);
}

} // namespace

void kxRegisterReportsGalleryPages(KPGallery& gallery)
{
    // Registration renders nothing; the work is done when a page's function is called. The size is
    // written twice in an entry, once for the gallery and once for the build, and the two must
    // agree.
    gallery.addPage(
        {QStringLiteral("reports.html.day"), QSize(640, 900),
         QStringLiteral("a shooting-day report's HTML with its statistics, ratings and labels, rendered by the web engine"),
         [] { return kxGalleryBuild(KXReportTypeShootingDay, false, QSize(640, 900)); }});
    gallery.addPage(
        {QStringLiteral("reports.html.clip"), QSize(900, 640),
         QStringLiteral("a clip report's HTML of twelve clips with stars, labels and flags, rendered by the web engine"),
         [] { return kxGalleryBuild(KXReportTypeClip, false, QSize(900, 640)); }});
    gallery.addPage(
        {QStringLiteral("reports.pdf.page1"), QSize(900, 640),
         QStringLiteral("page 1 of the clip report's PDF with its stamped header and footer, rendered by the PDF reader"),
         [] { return kxGalleryBuild(KXReportTypeClip, true, QSize(900, 640)); }});
}
