#include "shared/library/ui/KXSharedUIGallery.h"

#include "platform/ui/KPGallery.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXDeletion.h"
#include "shared/library/ui/KXPresenterLibraryAlerts.h"

#include <QMessageBox>
#include <QVBoxLayout>

namespace {
// The alert's box laid into a plain page: a message box keeps the size of its texts.
QWidget* kxAlertPage(const KPAlert& alert)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QMessageBox* box = KPWidgetPresenter::makeAlertBox(alert, page);
    box->setWindowFlags(Qt::Widget);
    layout->addWidget(box);
    return page;
}

QWidget* kxConfirmMediaBinPage()
{
    const KXDeletion::Texts texts = KXDeletion::mediaBinConfirmation(QStringLiteral("Day 3 Selects"), 3);
    return kxAlertPage(KXPresenterLibraryAlerts::confirmationAlert(QStringLiteral("Unregister"), texts.title, texts.message));
}

QWidget* kxRefusedRollPage()
{
    const KXDeletion::Texts texts = KXDeletion::cameraRollRefusal();
    return kxAlertPage(KXPresenterLibraryAlerts::noticeAlert(false, texts.title, texts.message));
}
} // namespace

void kxRegisterSharedUIGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("library.deletion.confirmMediaBin"), QSize(520, 240),
                     QStringLiteral("unregistering a media bin of three versions asks; Cancel is the default button"),
                     kxConfirmMediaBinPage});
    gallery.addPage({QStringLiteral("library.deletion.refusedRoll"), QSize(520, 180),
                     QStringLiteral("a camera roll is refused while a job copying one of its clips is queued"),
                     kxRefusedRollPage});
}
