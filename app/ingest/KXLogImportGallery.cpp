/*
 * Builds a small fixed library of clips and log files on first use and shows the log matching
 * steps over it as gallery pages. A matching page creates its step from the clips, hands it a
 * log's path, loads the log and wraps the resulting view, or for one page the log text. The clips'
 * file names and frame ranges and the logs' contents are tuned to each other, so a change on one
 * side changes which rows match and what the page descriptions promise.
 */
#include "app/ingest/KXLogImportGallery.h"

#include "app/browser/KXGalleryLibrary.h"
#include "app/ingest/KXEDLImport.h"
#include "app/ingest/KXMovieSlateXMLImport.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPGallery.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTreeView>

namespace {
// Six clips (two sharing a file name in two card folders) and the two logs, alive as long as the
// gallery.
struct KXLogImportGalleryLibrary : KXGalleryLibrary
{
    KXLogImportGalleryLibrary() : KXGalleryLibrary(QStringLiteral("gallery-log-import"))
    {
        // Without a context the clip list and the three log paths stay empty.
        if (!context)
            return;
        const QStringList paths{QStringLiteral("CARD/A001C001.mov"),   QStringLiteral("CARD/A001C002.mov"),
                                QStringLiteral("CARD/A001C003.mov"),   QStringLiteral("CARD/A001C004.mov"),
                                QStringLiteral("CARD/A/A001C005.mov"), QStringLiteral("CARD/B/A001C005.mov")};
        // Counted at 24 frames a second, 86400 is exactly one hour, 01:00:00:00, which is where
        // the EDL's source times begin.
        qint64 start = 86400;
        for (const QString& path : paths) {
            auto clip = std::dynamic_pointer_cast<KXVideoClip>(
                context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            // Takes the last path part up to its first dot: "CARD/A/A001C005.mov" becomes
            // "A001C005". The last two clips therefore share a name as well as a file name.
            clip->setName(path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0));
            auto range = std::dynamic_pointer_cast<KXTimecodeRange>(
                context->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
            range->setStartFrame(start);
            // The end frame belongs to the range, so 239 makes 240 frames: the first clip covers
            // 86400 to 86639. The next starts at 87400, and the gap keeps one timecode from
            // falling into two clips.
            range->setEndFrameInclusive(start + 239);
            clip->setTimecodeRange(range);
            auto resource = std::dynamic_pointer_cast<KXVideoResource>(
                context->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
            // The QTake step matches on the file names of a clip's resources, not on the clip's
            // name, so each clip needs a resource with a path.
            resource->setRelativePath(path);
            resource->setOwner(clip);
            clips.append(clip);
            start += 1000;
        }
        // Two entries name A001C001.mov and one each names the second and third file; A001C004 and
        // both A001C005 clips get none.
        qtake =
            write(QStringLiteral("qtake-day1.xml"),
                  QStringLiteral("<clip><fileData filename=\"A001C001.mov\"/><clipData scene=\"1\" take=\"1\"/></clip>"
                                 "<clip><fileData filename=\"A001C001.mov\"/><clipData scene=\"1\" take=\"2\"/></clip>"
                                 "<clip><fileData filename=\"A001C002.mov\"/><clipData scene=\"2\" take=\"1\"/></clip>"
                                 "<clip><fileData filename=\"A001C003.mov\"/><clipData scene=\"3\" take=\"1\"/></clip>"));
        // No rate stated (the custom rate applies): two events in the first clip, one in the
        // second, one in no clip.
        edl = QDir(folder).filePath(QStringLiteral("day1-cut.edl"));
        // At 24 frames a second the third event starts 41 * 24 + 20 = 1004 frames after the hour,
        // at frame 87404, inside the second clip's 87400 to 87639. The fourth starts at hour two,
        // frame 172800, beyond the last clip.
        QFile list(edl);
        if (list.open(QIODevice::WriteOnly))
            list.write("TITLE: day1 cut\n"
                       "001  A001 V C 01:00:00:10 01:00:01:00 00:00:00:00 00:00:00:14\n"
                       "* FROM CLIP NAME: A001C001.mov\n"
                       "002  A001 V C 01:00:02:00 01:00:03:00 00:00:00:14 00:00:01:14\n"
                       "003  A001 V C 01:00:41:20 01:00:42:00 00:00:01:14 00:00:01:18\n"
                       "004  B001 V C 02:00:00:00 02:00:01:00 00:00:01:18 00:00:02:18\n");
        // These entries carry no file name, only a frame: 86410 lies in the first clip and 87420
        // in the second.
        movieSlate = write(QStringLiteral("movieslate-day1.xml"),
                           QStringLiteral("<shot><timecodeInFrame>86410</timecodeInFrame><scene>1</scene></shot>"
                                          "<shot><timecodeInFrame>87420</timecodeInFrame><scene>2</scene></shot>"));
    }
    // Wraps the body in an XML declaration and a single log root, so callers pass only the
    // entries. The path is returned even when the file could not be opened.
    QString write(const QString& name, const QString& body) const
    {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(("<?xml version=\"1.0\"?><log>" + body + "</log>").toUtf8());
        return path;
    }
    QList<KXResourceOwnerRef> clips;
    QString qtake;
    QString movieSlate;
    QString edl;
};

KXLogImportGalleryLibrary& kxLogImportGalleryLibrary()
{
    // Built at the first call and kept until the program ends, so all matching pages share the
    // same clips and files.
    static KXLogImportGalleryLibrary library;
    return library;
}

QWidget* kxLogImportStepPage(const std::shared_ptr<KXWizardStepController>& step)
{
    if (!step || !step->view())
        return nullptr;
    return kxGalleryControllerPage(step, step->view());
}

QWidget* kxQTakeMatchingPage()
{
    // Four entries over six clips: a compound row (two entries of one file), two single matches and
    // three clips without an entry.
    auto step = KXQTakeXMLMatchingVideoClipWizardStep::create(kxLogImportGalleryLibrary().clips);
    if (!step)
        return nullptr;
    // The paths must be set before loading, because loadQTakeClips reads them back from the step.
    step->setFileURLs({kxLogImportGalleryLibrary().qtake});
    step->loadQTakeClips();
    // Expanded after loading, so that the rows made from the entries are included.
    if (QTreeView* outline = step->outlineView())
        outline->expandAll();
    return kxLogImportStepPage(step);
}

QWidget* kxMovieSlateMatchingPage()
{
    // The criteria live in the user defaults under the step's own keys. Setting all four gives the
    // same page whatever was chosen before, and the values stay set afterwards.
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.setBool(true, KXMovieSlateXMLMatchingVideoClipWizardStep::matchByTimecodeKey);
    defaults.setBool(false, KXMovieSlateXMLMatchingVideoClipWizardStep::matchByFileNameKey);
    defaults.setBool(false, KXMovieSlateXMLMatchingVideoClipWizardStep::matchByCreationDateKey);
    defaults.setDouble(30, KXMovieSlateXMLMatchingVideoClipWizardStep::matchDateSecondsKey);
    auto step = KXMovieSlateXMLMatchingVideoClipWizardStep::create(kxLogImportGalleryLibrary().clips);
    if (!step)
        return nullptr;
    step->setFileURLs({kxLogImportGalleryLibrary().movieSlate});
    step->loadMovieSlateClips();
    return kxLogImportStepPage(step);
}
// Serves both the matching page and the log page; each call makes a new step, so the pages do not
// share state.
std::shared_ptr<KXEDLMatchingVideoClipWizardStep> kxEDLGalleryStep()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // With only the timecode criterion on, events are meant to pair by source time, and the clip
    // name given with the first event plays no part.
    defaults.setBool(true, KXEDLMatchingVideoClipWizardStep::matchByTimecodeKey);
    defaults.setBool(false, KXEDLMatchingVideoClipWizardStep::matchByClipNameKey);
    defaults.setBool(false, KXEDLMatchingVideoClipWizardStep::matchByReelNameKey);
    defaults.setInteger(1, KXEDLMatchingVideoClipWizardStep::fpsIndexKey);
    auto step = KXEDLMatchingVideoClipWizardStep::create(kxLogImportGalleryLibrary().clips);
    if (!step)
        return nullptr;
    step->setFileURLs({kxLogImportGalleryLibrary().edl});
    step->loadEDLEvents();
    return step;
}

QWidget* kxEDLMatchingPage()
{
    const auto step = kxEDLGalleryStep();
    if (!step)
        return nullptr;
    if (QTreeView* outline = step->outlineView())
        outline->expandAll();
    return kxLogImportStepPage(step);
}

QWidget* kxEDLLogPage()
{
    const auto step = kxEDLGalleryStep();
    if (!step)
        return nullptr;
    auto* text = new QPlainTextEdit;
    text->setReadOnly(true);
    // The log text is copied once, after the events are loaded; the widget does not follow later
    // changes in the step.
    text->setPlainText(step->detailedLogText());
    return kxGalleryControllerPage(step, text);
}
} // namespace

void kxRegisterLogImportGalleryPages(KPGallery& gallery)
{
    // A page is registered with its builder function, not with a finished widget, so registering
    // alone creates neither clips nor files.
    gallery.addPage({QStringLiteral("ingest.edl.matching"), QSize(923, 320),
                     QStringLiteral("a compound row of two events, the warning status, the custom-rate pop-up shown"),
                     kxEDLMatchingPage});
    gallery.addPage({QStringLiteral("ingest.edl.log"), QSize(560, 420),
                     QStringLiteral("the log popover's text: the unmatched event and the summary"), kxEDLLogPage});
    gallery.addPage({QStringLiteral("ingest.matching.qtake"), QSize(640, 320),
                     QStringLiteral("a compound row expanded, unmatched rows, the status on the warning colour"),
                     kxQTakeMatchingPage});
    gallery.addPage({QStringLiteral("ingest.matching.movieslate"), QSize(888, 320),
                     QStringLiteral("the three criteria (timecode on) and the date window \"30 seconds\""),
                     kxMovieSlateMatchingPage});
    // The options steps take no clips, so these two pages do not touch the library above.
    gallery.addPage({QStringLiteral("ingest.matching.options.qtake"), QSize(420, 240),
                     QStringLiteral("the five groups and the fill/overwrite choice"),
                     [] { return kxLogImportStepPage(KXQTakeXMLImportOptionsWizardStep::create()); }});
    gallery.addPage({QStringLiteral("ingest.matching.options.movieslate"), QSize(420, 280),
                     QStringLiteral("the seven groups and the fill/overwrite choice"),
                     [] { return kxLogImportStepPage(KXMovieSlateXMLImportOptionsWizardStep::create()); }});
}
