/*
 * Turns the selection into the display strings and values of the data summary, each kept as a
 * stored key that views can observe. A selection change rebuilds them all in updateAllControls(),
 * which lists the selected clips once and lends that list to the update methods through mClips.
 * The frame rate and the frame count do not use the list: one comes from the current clip, the
 * other from the selected versions. A restriction change rebuilds only the frame count here, as no
 * other value set in this class depends on the in and out points.
 */
#include "app/info/KXDataSummaryController.h"

#include "model/KXResourceOwner.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPDateFormatter.h"
#include "platform/core/KPLocale.h"
#include "reports/attributes/KXFolderAttributes.h"
#include "shared/library/KXSelectionController.h"
#include "utilities/text/KUStringFileSize.h"

#include <QMap>
#include <algorithm>
#include <QSet>

KXDataSummaryController::KXDataSummaryController(std::shared_ptr<KXSelectionController> selection)
    : KXDetailSummaryController(std::move(selection), DeferObserving{})
{
    // The change handlers write these keys, so they are declared before observing starts.
    for (const char* key : {"frameCountString", "fileSizeString", "fpsString", "dateString", "clipString"})
        declareStoredKey(QString::fromLatin1(key));
    declareStoredKey(QStringLiteral("flagString"), QStringLiteral(" "));
    declareStoredKey(QStringLiteral("showFlag"), true);
    declareStoredKey(QStringLiteral("backupString"), QString(QLatin1String("")));
    declareStoredKey(QStringLiteral("reelString"), QString(QLatin1String("")));
    declareStoredKey(QStringLiteral("fps"), 0.0f);
    declareStoredKey(QStringLiteral("drop"), false);
    startObserving();
}

KXDataSummaryController::~KXDataSummaryController() = default;

void KXDataSummaryController::selectionDidChange()
{
    updateAllControls();
    KXDetailSummaryController::selectionDidChange();
}

void KXDataSummaryController::restrictionDidChange()
{
    updateFrameCountString();
    KXDetailSummaryController::restrictionDidChange();
}

// An update method called on its own, outside updateAllControls(), finds mClips unset and reads
// the selection afresh.
QList<KXResourceOwnerRef> KXDataSummaryController::selectedClips() const
{
    return mClips ? *mClips : selection().selectedResourceOwners();
}

void KXDataSummaryController::updateAllControls()
{
    mClips = selection().selectedResourceOwners();
    updateFrameCountString();
    updateDateString();
    updateVolumesString();
    updateClipString();
    updateBackupString();
    resetFPSToCurrentClip();
    updateFileSizeString();
    updateFlagString();
    // Once the list is dropped, a later separate update sees the selection of that moment, not
    // this one.
    mClips.reset();
}

// No clip leaves the string null, one clip gives its name and three give "3 files". A null name is
// turned into an empty string, so null here means that nothing is selected.
void KXDataSummaryController::updateClipString()
{
    const QList<KXResourceOwnerRef> clips = selectedClips();
    QString text;
    if (clips.size() == 1)
        text = clips.first()->name().isNull() ? QString(QLatin1String("")) : clips.first()->name();
    else if (clips.size() > 1)
        text = QStringLiteral("%1 files").arg(clips.size());
    setStoredString(QStringLiteral("clipString"), text);
}

// Volumes are told apart by object, not by label, and keep the order in which the clips first
// mention them. One clip on A and B and another on B and C give "A, B, C".
void KXDataSummaryController::updateVolumesString()
{
    QList<KXVolumeRef> volumes;
    QSet<const KXVolume*> seen;
    for (const KXResourceOwnerRef& clip : selectedClips())
        for (const KXVolumeRef& volume : clip->volumes())
            if (volume && !seen.contains(volume.get())) {
                seen.insert(volume.get());
                volumes.append(volume);
            }
    QString text(QLatin1String(""));
    for (const KXVolumeRef& volume : volumes)
        text += text.isEmpty() ? volume->label() : QStringLiteral(", %1").arg(volume->label());
    setStoredString(QStringLiteral("reelString"), text);
}

// With several clips the text is a ratio, such as "2/5" for two flagged out of five, and showFlag
// is on even at "0/5". With one clip showFlag follows that clip's flag; with none, 0 == 0 leaves
// it on. A clip without user info or without a flag value counts as not flagged.
void KXDataSummaryController::updateFlagString()
{
    const QList<KXResourceOwnerRef> clips = selectedClips();
    qsizetype flagged = 0;
    for (const KXResourceOwnerRef& clip : clips)
        if (const KXUserInfoRef info = clip->userInfo(); info && info->flag().value_or(false))
            ++flagged;
    if (clips.size() > 1) {
        setStoredValue(QStringLiteral("showFlag"), true);
        setStoredString(QStringLiteral("flagString"), QStringLiteral("%1/%2").arg(flagged).arg(clips.size()));
    } else {
        setStoredValue(QStringLiteral("showFlag"), flagged == clips.size());
        setStoredString(QStringLiteral("flagString"), QStringLiteral(" "));
    }
}

void KXDataSummaryController::updateDateString()
{
    const QList<KXResourceOwnerRef> clips = selectedClips();
    QDateTime earliest;
    QDateTime latest;
    for (const KXResourceOwnerRef& clip : clips) {
        const QDateTime created = clip->creationDate();
        // A clip without a valid creation date is left out of the range; the string is null only
        // if no clip has one.
        if (!created.isValid())
            continue;
        if (!earliest.isValid() || created < earliest)
            earliest = created;
        if (!latest.isValid() || created > latest)
            latest = created;
    }
    if (clips.isEmpty() || !earliest.isValid()) {
        setStoredString(QStringLiteral("dateString"), QString());
        return;
    }
    const KPDateFormatter medium(KPDateFormatterStyle::Medium, KPDateFormatterStyle::None);
    const QTimeZone zone = KPLocale::currentTimeZone();
    // Days are compared in the current time zone, so two moments on one local day give a single
    // date even when their UTC days differ.
    const QDate first = earliest.toTimeZone(zone).date();
    const QDate last = latest.toTimeZone(zone).date();
    QString text;
    if (first == last) {
        text = medium.stringFromDate(earliest);
    } else if (first.year() != last.year()) {
        text = QStringLiteral("%1 - %2").arg(medium.stringFromDate(earliest), medium.stringFromDate(latest));
    } else {
        // Within one year the first date omits the year, since the last date carries it.
        const KPDateFormatter shortFormatter(KPDateFormatter::dateFormatFromTemplate(QStringLiteral("MMMd")),
                                             KPLocale::currentLocaleIdentifier());
        text = QStringLiteral("%1 - %2").arg(shortFormatter.stringFromDate(earliest), medium.stringFromDate(latest));
    }
    setStoredString(QStringLiteral("dateString"), text);
}

void KXDataSummaryController::updateBackupString()
{
    // How many clips have each number of backups, in the order the numbers first occur. The
    // first file is the clip itself: its backups are the other copies, as the overview's
    // backup count and the "Versions without Backup" folder count them.
    QList<qsizetype> numbers;
    QMap<qsizetype, qsizetype> clipsWith;
    for (const KXResourceOwnerRef& clip : selectedClips()) {
        // The lower bound keeps a clip without resources at 0 backups instead of -1.
        const qsizetype files = std::max<qsizetype>(0, clip->resources().size() - 1);
        if (!clipsWith.contains(files))
            numbers.append(files);
        ++clipsWith[files];
    }
    // Only the first group is spelled out. Clips with 2, 2 and 1 files have 1, 1 and 0 backups,
    // which gives "2 files with 1 backup, 1 with 0".
    QString text(QLatin1String(""));
    for (qsizetype files : numbers) {
        const qsizetype count = clipsWith.value(files);
        if (text.isEmpty()) {
            text = count == 1 ? QStringLiteral("1 file with ") : QStringLiteral("%1 files with ").arg(count);
            text += files == 1 ? QStringLiteral("1 backup") : QStringLiteral("%1 backups").arg(files);
        } else {
            text += QStringLiteral(", %1 with %2").arg(count).arg(files);
        }
    }
    setStoredString(QStringLiteral("backupString"), text);
}

// The rate is that of the current clip alone, even when the selected clips differ. Without a clip
// or a timecode range the values fall back to 0, false and a null string.
void KXDataSummaryController::resetFPSToCurrentClip()
{
    const KXVideoClipRef clip = selection().currentVideoClip();
    const KXTimecodeRangeRef range = clip ? clip->timecodeRange() : KXTimecodeRangeRef();
    setStoredValue(QStringLiteral("fps"), range ? float(range->fps().value_or(0)) : 0.0f);
    setStoredValue(QStringLiteral("drop"), range ? range->dropFlag().value_or(false) : false);
    setStoredString(QStringLiteral("fpsString"), range ? range->shortFpsString() : QString());
}

// A total is given only when all selected versions are video versions, which the two counts show
// by being equal; otherwise the string is null. Versions of 100 and 250 frames give "350 f".
void KXDataSummaryController::updateFrameCountString()
{
    const QList<KXVideoVersionRef> videoVersions = selection().selectedVideoVersions().value_or(QList<KXVideoVersionRef>());
    const qsizetype versionCount = selection().selectedVersions().value_or(QList<KXVersionRef>()).size();
    if (videoVersions.isEmpty() || videoVersions.size() != versionCount) {
        setStoredString(QStringLiteral("frameCountString"), QString());
        return;
    }
    // Frames of clips at different rates are simply added.
    quint64 frames = 0;
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned number.
    for (const KXVideoVersionRef& version : videoVersions)
        frames += quint64(std::max<qint64>(0, version->frameCountByRestrictingToInOutPoints(restrictToInOutPoints())));
    setStoredString(QStringLiteral("frameCountString"), QStringLiteral("%1 f").arg(frames));
}

void KXDataSummaryController::updateFileSizeString()
{
    const QList<KXResourceOwnerRef> clips = selectedClips();
    // A null string, unlike a formatted zero, lets the view show its own placeholder.
    if (clips.isEmpty()) {
        setStoredString(QStringLiteral("fileSizeString"), QString());
        return;
    }
    quint64 bytes = 0;
    for (const KXResourceOwnerRef& clip : clips)
        bytes += KXResourceOwnerAttributes::fileSize(*clip);
    setStoredString(QStringLiteral("fileSizeString"), KUStringFileSize::humanReadableFileSizeStringFromByteCount(bytes));
}
