/*
 * Fills the gallery with three states of the timecode wizard built from fixed sample data, so no
 * wizard runs and no movie file is touched. The warning and the report take their texts from the
 * static alert functions of KXTimecodeTrackWizard and so follow changes made there, while the
 * progress texts are written out here and must be kept in step by hand.
 */
#include "app/ingest/KXTimecodeTrackGallery.h"

#include "app/ingest/KUProgressPanel.h"
#include "app/ingest/KXMediaFileSelectionGallery.h"
#include "app/ingest/KXTimecodeTrackWizard.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPPresenter.h"

#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QWidget* kxTimecodeProgressPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    if (KUProgressPanel* panel = KUProgressPanel::progressPanel()) {
        // Qt::Widget turns the panel from a window of its own into a child that the page lays out
        // and deletes. Without a panel the page stays empty.
        panel->setParent(page, Qt::Widget);
        panel->setMessageText(QStringLiteral("Adding timecode tracks"));
        panel->setInformativeText(QStringLiteral("Processing 2 of 4 files"));
        panel->addButton(QStringLiteral("Stop"));
        layout->addWidget(panel);
    }
    return page;
}

QWidget* kxTimecodeReportPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    const QList<KXTimecodeTrackWizard::Failure> failures{
        {QStringLiteral("/Volumes/DEST_B/Day 1/QTAKE/Day1_T001.mov"),
         QStringLiteral("the file can't be opened for writing: Read-only file system")},
        {QStringLiteral("/Volumes/DEST_B/Day 1/ALEXA/A001R1AB/A001C003_261219_R1AB.mov"),
         QStringLiteral("The start timecode 25:00:00.00 lies beyond 24 hours")},
    };
    // Two failures out of a total of 4 give the headline "Timecode tracks were not added to 2 of 4
    // files".
    QMessageBox* box = KPWidgetPresenter::makeAlertBox(KXTimecodeTrackWizard::failureAlert(failures, 4), page);
    // A message box is a dialog and would open as its own window; as a plain widget it sits inside
    // the page.
    box->setWindowFlags(Qt::Widget);
    layout->addWidget(box);
    return page;
}

} // namespace

void kxRegisterTimecodeTrackGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("ingest.timecode.warning"), QSize(520, 220),
                     QStringLiteral("the warning before files are changed in place, with its \"Don't show\" box"),
                     [] { return kxSuppressibleAlertPage(KXTimecodeTrackWizard::backupWarningAlert()); }});
    gallery.addPage({QStringLiteral("ingest.timecode.progress"), QSize(360, 150),
                     QStringLiteral("the progress panel at \"Processing 2 of 4 files\" with \"Stop\""),
                     kxTimecodeProgressPage});
    gallery.addPage({QStringLiteral("ingest.timecode.report"), QSize(620, 220),
                     QStringLiteral("the report of two files that did not get their track, each with its reason"),
                     kxTimecodeReportPage});
}
