#include "app/exchange/KXExchangeGallery.h"

#include "app/exchange/KXALEExportWizard.h"
#include "app/exchange/KXFCP7XMLExportWizard.h"
#include "app/exchange/KXFCPXXMLExportWizard.h"
#include "app/exchange/formats/KXFCPXXMLExporter.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/KXWizardsGallery.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXSelectionController.h"

#include <QDir>
#include <QFile>
#include <QLabel>

namespace {

// The bin Day 1 of count clips; the last one's only file is on the offline shuttle.
struct KXExchangeGalleryBin : KXGallerySampleBin
{
    explicit KXExchangeGalleryBin(int count)
        : KXGallerySampleBin(QStringLiteral("gallery-exchange-%1").arg(count), "CARD A", "SHUTTLE C")
    {
        if (!context)
            return;
        const char* names[] = {"A001C001", "A001C002", "A001C003", "A001C004", "DSLR_0001"};
        for (int i = 0; i < count; ++i) {
            const QString name = QString::fromLatin1(names[i == count - 1 ? 4 : i]);
            auto clip = std::dynamic_pointer_cast<KXVideoClip>(insert("VideoClip"));
            clip->setName(name);
            clip->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.generic"));
            clip->setFps(24.0);
            clip->setDuration(48);
            auto range = std::dynamic_pointer_cast<KXTimecodeRange>(insert("TimecodeRange"));
            range->setStartFrame(86400 + 48 * i);
            range->setEndFrameInclusive(86400 + 48 * i + 47);
            range->setFps(24.0);
            clip->setTimecodeRange(range);
            const bool offline = i == count - 1;
            const KXVolumeRef volume = volumes[offline ? 1 : 0];
            auto resource = std::dynamic_pointer_cast<KXVideoResource>(insert("VideoResource"));
            resource->setResourceType(1);
            resource->setVolume(volume);
            resource->setRelativePath(QStringLiteral("/Day 1/%1.mov").arg(name));
            resource->setFileSize(1500000 + 250000 * i);
            resource->setOwner(clip);
            if (!offline) {
                QDir().mkpath(volume->mountPath() + QStringLiteral("/Day 1"));
                QFile(volume->mountPath() + resource->relativePath()).open(QIODevice::WriteOnly);
            }
            auto version = std::dynamic_pointer_cast<KXVideoVersion>(insert("VideoVersion"));
            version->setCaption(name);
            version->setVideoClip(clip);
            version->setMediaBin(info);
            versions.append(version);
        }
        finish();
    }
};

KXExchangeGalleryBin& kxExchangeGalleryBin(int count)
{
    static KXExchangeGalleryBin three(3);
    static KXExchangeGalleryBin five(5);
    return count == 5 ? five : three;
}

template <typename Wizard> QWidget* kxExchangeWizardPage(bool optionsStep, int count = 3)
{
    KXExchangeGalleryBin& bin = kxExchangeGalleryBin(count);
    auto wizard = bin.selection ? std::make_shared<Wizard>(bin.selection) : nullptr;
    if (!wizard || !wizard->prepareWizard())
        return new QLabel(QStringLiteral("The export wizard could not be made"));
    if (optionsStep)
        wizard->wizardPanelController()->nextStep();
    return kxWizardPage(wizard->wizardPanelController(), wizard);
}

QWidget* kxFCP7OptionsPage(qint64 mode)
{
    KPUserDefaults::standardUserDefaults().setInteger(mode, QStringLiteral("fcpXMLFCPImportMode"));
    return kxExchangeWizardPage<KXFCP7XMLExportWizard>(true);
}

QWidget* kxFCPXOptionsPage(qint64 mode)
{
    KPUserDefaults::standardUserDefaults().setInteger(mode, QStringLiteral("fcpxXMLFCPImportMode"));
    return kxExchangeWizardPage<KXFCPXXMLExportWizard>(true, 5);
}

} // namespace

void kxRegisterExchangeGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("exchange.resourceSelection.ale"), QSize(720, 520),
                     QStringLiteral("the ALE export's first step: three clips of the bin Day 1, one file offline"),
                     [] { return kxExchangeWizardPage<KXALEExportWizard>(false); }});
    gallery.addPage({QStringLiteral("exchange.ale.options"), QSize(720, 520),
                     QStringLiteral("the ALE export options: four choices and five column groups, \"Save ALE…\""),
                     [] { return kxExchangeWizardPage<KXALEExportWizard>(true); }});
    gallery.addPage({QStringLiteral("exchange.fcp7.options"), QSize(720, 520),
                     QStringLiteral("the FCP 7 XML export options in save mode: \"Save FCP XML…\""),
                     [] { return kxFCP7OptionsPage(1); }});
    gallery.addPage({QStringLiteral("exchange.fcp7.options-open"), QSize(720, 520),
                     QStringLiteral("the FCP 7 XML export options in open mode: \"Open in FCP\""),
                     [] { return kxFCP7OptionsPage(0); }});
    gallery.addPage({QStringLiteral("exchange.fcpx.resourceSelection"), QSize(720, 520),
                     QStringLiteral("the FCP X XML export's first step: five clips of the bin Day 1, one file offline"),
                     [] { return kxExchangeWizardPage<KXFCPXXMLExportWizard>(false, 5); }});
    gallery.addPage({QStringLiteral("exchange.fcpx.options"), QSize(780, 560),
                     QStringLiteral("the FCP X XML export options in save mode: \"Save FCP XML…\""),
                     [] { return kxFCPXOptionsPage(1); }});
    gallery.addPage({QStringLiteral("exchange.fcpx.options-open"), QSize(780, 560),
                     QStringLiteral("the FCP X XML export options in open mode: \"Open in FCP\""),
                     [] { return kxFCPXOptionsPage(0); }});
    gallery.addPage({QStringLiteral("exchange.fcpx.clipGradesFailed"), QSize(480, 200),
                     QStringLiteral("the alert after two clip-grade templates could not be written"), [] {
                         return KPGallery::alertPage(KXFCPXXMLExportWizard::writerAlert(
                             KXFCPXXMLExporter::clipGradesFailedTitle(), KXFCPXXMLExporter::clipGradesFailedText(2)));
                     }});
}
