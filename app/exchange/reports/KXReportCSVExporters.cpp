#include "app/exchange/reports/KXReportCSVExporters.h"

#include "app/exchange/reports/KXReportExportKeys.h"
#include "app/exchange/formats/KXReportExportViewCSVSeparator.h"
#include "app/exchange/formats/KXVersionsCSVExporterObject.h"
#include "app/exchange/formats/KXVolumeCSVText.h"
#include "app/exchange/reports/KXClipTableColumns.h"
#include "app/shell/KXEntityDisplayExtensions.h"
#include "model/KXVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPUserDefaults.h"
#include "app/browser/KXMainActionServices.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QWidget* kxReportCSVKeyWindow()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr;
}

QString kxStoredFolder()
{
    const QString stored = KPUserDefaults::standardUserDefaults().stringForKey(KXReportExportCSVExportPathKey);
    return stored.isEmpty() ? QDir::homePath() : stored;
}

// Written through a temporary file, so that a failed write leaves nothing that looks complete.
bool kxWriteText(const QString& path, const QString& text, QString* error)
{
    QSaveFile file(path);
    const QByteArray data = text.toUtf8();
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    *error = QStringLiteral("The file “%1” could not be saved: %2").arg(QFileInfo(path).fileName(), file.errorString());
    return false;
}

void kxShowError(const QString& title, const QString& message)
{
    KPAlert alert;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = {QStringLiteral("OK")};
    alert.style = KPAlertStyle::Critical;
    KPPresenter::shared().presentAlert(alert, kxReportCSVKeyWindow(), [](int) {});
}
} // namespace

KPSavePanelOptions KXVersionsCSVExporter::csvExportSavePanelWithName(const QString& folderName) const
{
    KPSavePanelOptions options;
    options.title = QStringLiteral("Save Resource List");
    options.allowedFileTypes = {QStringLiteral("csv")};
    options.directory = kxStoredFolder();
    options.nameFieldStringValue =
        KXVersionsCSVText::proposedFileName(QStringLiteral("Clip Report"), folderName, QDateTime::currentDateTime());
    return options;
}

void KXVersionsCSVExporter::exportCSVWithFolderName(const QString& folderName, const QList<KXVersionRef>& versions)
{
    // Kept by the panel until it answers.
    const std::shared_ptr<KXVersionsCSVExporter> self = weak_from_this().lock();
    KPPresenter::shared().presentSavePanel(csvExportSavePanelWithName(folderName), kxReportCSVKeyWindow(),
                                           [this, self, versions](const KPPanelResult& result) {
                                               bool success = false;
                                               if (result.response == KPModalResponseOK && !result.paths.isEmpty()) {
                                                   QString path = result.paths.first();
                                                   if (QFileInfo(path).suffix().isEmpty())
                                                       path += QStringLiteral(".csv");
                                                   success = exportCSVWithVersions(versions, path);
                                               }
                                               if (mDelegate)
                                                   mDelegate->versionsCSVExporterDidFinishWithSuccess(this, success);
                                           });
}

bool KXVersionsCSVExporter::exportCSVWithVersions(const QList<KXVersionRef>& versions, const QString& path)
{
    QString error;
    if (!kxWriteText(path, versionsCSVForVersions(versions), &error)) {
        kxShowError(QStringLiteral("Could not save CSV file"), error);
        return false;
    }
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.setString(QFileInfo(path).absolutePath(), KXReportExportCSVExportPathKey);
    defaults.synchronize();
    return true;
}

QString KXVersionsCSVExporter::versionsCSVForVersions(const QList<KXVersionRef>& versions) const
{
    const auto separator = KUEnum::create<KXReportExportViewCSVSeparator>(KXReportExportViewCSVSeparatorDefaultsKey);
    QVariantList rows;
    for (const KXVersionRef& version : versions)
        rows.append(QVariant::fromValue<KPObjectRef>(version));
    return KXVersionsCSVText::csvText(
        rows, KXClipTableColumns::currentColumns(),
        KXReportExportViewCSVSeparator::delimiterForCSVEnumSeparator(separator->selectedElement()),
        KPUserDefaults::standardUserDefaults().boolForKey(KXReportExportCSVExportEscapedFieldsKey));
}

void KXVolumeCSVExporter::exportCSVWithVolume(const KXVolumeRef& volume)
{
    if (!volume) {
        if (mDelegate)
            mDelegate->volumeCSVExporterDidFinishWithSuccess(this, false);
        return;
    }
    const QList<KXVideoResourceRef> files =
        KXEntityDisplayExtensions::videoResourcesForSelectedFolder(*volume, *KXMainActionServices::selectionController());
    KPSavePanelOptions options;
    options.allowedFileTypes = {QStringLiteral("csv"), QStringLiteral("txt")};
    options.directory = kxStoredFolder();
    options.nameFieldStringValue =
        KXVersionsCSVText::proposedFileName(QStringLiteral("Volume Report"), volume->label(), QDateTime::currentDateTime());
    const bool showResiduals = mShowResiduals;
    const std::shared_ptr<KXVolumeCSVExporter> self = weak_from_this().lock();
    KPPresenter::shared().presentSavePanel(
        options, kxReportCSVKeyWindow(), [this, self, files, showResiduals](const KPPanelResult& result) {
            bool success = false;
            if (result.response == KPModalResponseOK && !result.paths.isEmpty()) {
                QString path = result.paths.first();
                if (QFileInfo(path).suffix().isEmpty())
                    path += QStringLiteral(".csv");
                QString error;
                success = kxWriteText(path, KXVolumeCSVText::csvText(files, showResiduals), &error);
                if (!success) {
                    QApplication::beep();
                    kxShowError(QStringLiteral("Couldn't Save File"), error);
                }
            }
            if (mDelegate)
                mDelegate->volumeCSVExporterDidFinishWithSuccess(this, success);
        });
}
