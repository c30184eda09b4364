/*
 * Builds sample widgets for the utilities' interface and registers each with the gallery under a
 * name, a size, a description and a function that makes it. Some pages are pictures painted into a
 * label, one holds live spinners, and the reporter pages are the windows of real controllers
 * filled with sample data. Those controllers go into a static list, because a page function
 * returns only the window.
 */
#include "utilities/views/KUUtilitiesUIGallery.h"

#include "platform/core/KPAttributedString.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPTextDrawing.h"
#include "utilities/files/KUIconHelper.h"
#include "utilities/files/KUPath.h"
#include "utilities/files/ui/KUPathLabels.h"
#include "utilities/reporting/KUBugReporter.h"
#include "utilities/reporting/KUCrashReporter.h"
#include "utilities/reporting/ui/KUBugReporterWindowController.h"
#include "utilities/reporting/ui/KUCrashReporterWindowController.h"
#include "utilities/views/KUWhiteIntermProgIndicatorView.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSizeF>
#include <memory>
#include <vector>

namespace {

// The pages' controllers live as long as the program: their windows are the pages.
std::vector<std::unique_ptr<KPWindowController>>& galleryControllers()
{
    // Built at the first call. The list holds pointers, so a controller keeps its address when the
    // list grows.
    static std::vector<std::unique_ptr<KPWindowController>> controllers;
    return controllers;
}

QWidget* pathLabelsPage()
{
    // Both paths share the volume and end in the same folder name, so only Day1 and Day2 tell them
    // apart, which the shortened labels have to bring out.
    const auto volume = std::make_shared<KUVolumeInfo>(QStringLiteral("/media/dit/SHOOT_A"), QStringLiteral("SHOOT_A"));
    const QList<KUPathRef> paths{KUPath::pathWithVolumeInfo(volume, QStringLiteral("Shoot/Day1/Clips"), true),
                                 KUPath::pathWithVolumeInfo(volume, QStringLiteral("Shoot/Day2/Clips"), true)};
    const QList<KPAttributedString> labels = KUPathLabels(KUPathShortener(paths, true, true, true)).beautifiedPaths();
    // The size equals the one registered for the page. The two labels start at heights 10 and 38.
    QImage sheet(420, 70, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (qsizetype i = 0; i < labels.size(); ++i)
        KPTextDrawing::draw(painter, labels[i], QPointF(10, 10 + 28 * i));
    // Ends the painting before the sheet is turned into a pixmap, so that no painter is still
    // active on the image.
    painter.end();
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(sheet));
    return label;
}

// Colour bars over a grey ramp, the chart of a camera test.
QImage testChart()
{
    // A new QImage has undefined contents, so the drawing has to cover it all: the bars fill the
    // rows down to 260 and the ramp the remaining 100.
    QImage chart(640, 360, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&chart);
    // 191 is about 75 % of 255, the level of the usual colour bars.
    const QColor bars[] = {QColor(191, 191, 191), QColor(191, 191, 0), QColor(0, 191, 191), QColor(0, 191, 0),
                           QColor(191, 0, 191),   QColor(191, 0, 0),   QColor(0, 0, 191)};
    // A bar is 640 / 7, about 91.4 pixels wide, so the edges fall between pixels. The extra pixel
    // makes each bar reach under the next one and leaves no gap.
    for (int i = 0; i < 7; ++i)
        painter.fillRect(QRectF(i * 640.0 / 7, 0, 640.0 / 7 + 1, 260), bars[i]);
    // Sixteen fields of 40 pixels fill the width of 640, and steps of 17 run from 0 to exactly
    // 255.
    for (int i = 0; i < 16; ++i)
        painter.fillRect(QRectF(i * 40, 260, 40, 100), QColor::fromHsv(0, 0, i * 17));
    return chart;
}

QWidget* folderIconPage()
{
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(KUIconHelper::folderIconForImage(testChart(), QStringLiteral("A001"))));
    return label;
}

QWidget* spinnerPage()
{
    auto* page = new QWidget;
    // A child widget does not paint its palette's window colour by itself; without this the white
    // wheels would lack their dark ground.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0x26, 0x28, 0x2c));
    page->setPalette(palette);
    auto* row = new QHBoxLayout(page);
    auto* stopped = new KUWhiteIntermProgIndicatorView(page);
    stopped->setFixedSize(64, 64);
    auto* turning = new KUWhiteIntermProgIndicatorView(page);
    turning->setFixedSize(64, 64);
    turning->setSpinning(true);
    // Three twelfths put the wheel at step 3. Its timer is already set, so later ticks move it on
    // from there.
    turning->setDoubleValue(3.0 / 12.0);
    row->addWidget(stopped);
    row->addWidget(turning);
    return page;
}

// A reporter whose upload failed, without sending anything.
class GalleryCrashReporter : public KUCrashReporter
{
public:
    // Enters the failed state directly: progress is marked as visible, then an error is handed to
    // didFailWithError, with no upload started.
    void failUpload()
    {
        setStoredValue(QStringLiteral("progressVisible"), true);
        didFailWithError(KPError(KPCocoaErrorDomain, 3, {{KPLocalizedFailureReasonErrorKey, QStringLiteral("gallery")}}));
    }
};

QWidget* crashReporterPage(bool failed)
{
    auto reporter = std::make_shared<GalleryCrashReporter>();
    auto controller = std::make_unique<KUCrashReporterWindowController>(reporter);
    controller->showReportWindow();
    // The fields are set on the reporter after the window was shown, so the page depends on the
    // window following its reporter.
    reporter->setReporterName(QStringLiteral("Dana Whitlock"));
    reporter->setReporterEmailAddress(QStringLiteral("dit@example.com"));
    reporter->setReportDescription(QStringLiteral("The offload of card A001 stopped at 80 % and the application closed."));
    if (failed)
        reporter->failUpload();
    // The window is fetched before the move, since the local controller pointer is null
    // afterwards.
    QWidget* window = controller->window();
    galleryControllers().push_back(std::move(controller));
    return window;
}

QWidget* bugReporterPage()
{
    auto controller = std::make_unique<KUBugReporterWindowController>();
    controller->showReportWindow();
    // This reporter comes from the controller, unlike the one on the crash pages, which is made
    // first and passed in.
    KUBugReporter& reporter = controller->reporter();
    reporter.setReporterName(QStringLiteral("Dana Whitlock"));
    reporter.setReporterEmailAddress(QStringLiteral("dit@example.com"));
    reporter.setReportTitle(QStringLiteral("Checksums in the PDF report"));
    // No description text is set here, as the page is meant to show the template that belongs to
    // this type.
    reporter.setReportType(KUBugReporter::kFeatureRequest);
    QWidget* window = controller->window();
    galleryControllers().push_back(std::move(controller));
    return window;
}

} // namespace

void kuRegisterUtilitiesUIGalleryPages(KPGallery& gallery)
{
    // The page functions are handed over uncalled, so registering builds no widget.
    gallery.addPage({QStringLiteral("utilities.path-labels"), QSize(420, 70),
                     QStringLiteral("labels of Shoot/Day1/Clips and Shoot/Day2/Clips: volume, Day1 or Day2, item"),
                     pathLabelsPage});
    gallery.addPage({QStringLiteral("utilities.folder-icon"), QSize(512, 512),
                     QStringLiteral("a folder icon printed with a test chart, titled A001"), folderIconPage});
    gallery.addPage({QStringLiteral("utilities.spinner.white"), QSize(170, 96),
                     QStringLiteral("the white wheel stopped, then spinning at step 3"), spinnerPage});
    // crashReporterPage needs an argument, so lambdas fix it: false for this page, true for the
    // failed one.
    gallery.addPage({QStringLiteral("utilities.crash-reporter.details"), QSize(480, 456),
                     QStringLiteral("the crash-report window with its details shown and no start-up note"),
                     [] { return crashReporterPage(false); }});
    gallery.addPage({QStringLiteral("utilities.crash-reporter.failed"), QSize(480, 456),
                     QStringLiteral("the crash-report window after a failed upload: Try again"),
                     [] { return crashReporterPage(true); }});
    gallery.addPage({QStringLiteral("utilities.bug-reporter.feature"), QSize(480, 460),
                     QStringLiteral("the bug reporter set to Feature Request, its template in the description"),
                     bugReporterPage});
}
