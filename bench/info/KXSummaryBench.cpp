// The data and clip summaries of a selection of 20,000 clip versions (every string of a
// selection change) against a hand-written loop over the same versions that sums the same frames,
// sizes and flags and collects the same volumes and dates; rounds alternate, the fastest counts.
#include "bench/KorvaneBenchGoal.h"
#include "bench/info/KXInfoBenchHome.h"

#include "app/info/KXClipSummaryController.h"
#include "app/info/KXDataSummaryController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "reports/attributes/KXFolderAttributes.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdio>

namespace {

constexpr int kSummaryBenchVersions = 20000;
// Fewer volumes than clips, so each volume is shared by 500 clips and collecting the distinct ones
// has real duplicates to drop.
constexpr int kSummaryBenchVolumes = 40;
constexpr int kSummaryBenchRounds = 5;

// What one pass of the hand-written loop yields. The frames and volumes are also used after the
// timing, to check the result.
struct KXSummaryBenchLoop
{
    quint64 frames = 0;
    quint64 bytes = 0;
    qsizetype flagged = 0;
    qsizetype volumes = 0;
    // Both stay invalid until the first clip is read, which the loop uses as its sign that there
    // is nothing to compare with yet.
    QDateTime first, last;
};

// Makes a single pass and keeps running totals, with a set for the volumes. An empty list gives
// zero totals and invalid dates.
KXSummaryBenchLoop kxSummaryBenchLoop(const QList<KXVideoVersionRef>& versions)
{
    KXSummaryBenchLoop loop;
    QSet<const KXVolume*> volumes;
    for (const KXVideoVersionRef& version : versions) {
        // Passing false asks for the count without the in and out points, so the whole clip is
        // summed.
        loop.frames += quint64(version->frameCountByRestrictingToInOutPoints(false));
        const KXVideoClipRef clip = version->videoClip();
        loop.bytes += KXResourceOwnerAttributes::fileSize(*clip);
        // A clip without user info, or whose flag has no value, counts as not flagged.
        if (const KXUserInfoRef info = clip->userInfo(); info && info->flag().value_or(false))
            ++loop.flagged;
        // The set holds plain pointers and tells volumes apart by identity. They are only compared
        // and counted, never followed, so the set needs no share in their ownership.
        for (const KXVolumeRef& volume : clip->volumes())
            volumes.insert(volume.get());
        const QDateTime created = clip->creationDate();
        // The validity test comes first so that the first clip sets both ends of the date span;
        // later clips only widen it.
        if (!loop.first.isValid() || created < loop.first)
            loop.first = created;
        if (!loop.last.isValid() || created > loop.last)
            loop.last = created;
    }
    loop.volumes = volumes.size();
    return loop;
}

} // namespace

// Builds the library, selects all of its versions and times both sides on that selection. The exit
// code is 2 when the selection does not hold every version and 3 when the results disagree.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    kxInfoBenchHome(home);
    QApplication app(argc, argv);
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    const KXFolderRef bin = kxInfoBenchBin(c);
    QList<KXVolumeRef> volumes;
    for (int i = 0; i < kSummaryBenchVolumes; ++i) {
        volumes.append(library.insert<KXVolume>(QStringLiteral("Volume")));
        // The number is padded to three digits, giving labels A000 to A039, all different.
        volumes.last()->setLabel(QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')));
    }
    const QDateTime start(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc());
    QList<KXVersionRef> versions;
    for (int i = 0; i < kSummaryBenchVersions; ++i) {
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setName(QStringLiteral("A001_C%1").arg(i));
        // Duration and timecode range describe the same length, because the end frame is
        // inclusive: clip 7 has a duration of 257 and runs from frame 0 to 256. Over all clips
        // this adds up to 5,990,000 frames.
        clip->setDuration(250 + i % 100);
        clip->setFps(i % 2 ? 25 : 24);
        // The clips are one minute apart, so no two dates are equal and the last lies 19,999
        // minutes after the first.
        clip->setCreationDate(start.addSecs(60 * i));
        auto range = library.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
        range->setStartFrame(0);
        range->setEndFrameInclusive(249 + i % 100);
        range->setFps(i % 2 ? 25 : 24);
        clip->setTimecodeRange(range);
        auto info = library.insert<KXUserInfo>(QStringLiteral("UserInfo"));
        info->setFlag(i % 7 == 0);
        clip->setUserInfo(info);
        auto file = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        file->setFileSize(1'000'000 + i);
        // Volumes are dealt out in turn: clips 0, 40 and 80 share the first one. Every volume is
        // used, which the check at the end relies on.
        file->setVolume(volumes.at(i % kSummaryBenchVolumes));
        clip->addResourcesObject(file);
        // The insert hands back a general version reference; the cast is needed to reach the in
        // and out points set below. The list keeps the versions in insertion order.
        auto version = std::dynamic_pointer_cast<KXVideoVersion>(
            XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo()));
        version->setInPoint(-1);
        version->setOutPointInclusive(-1);
        versions.append(version);
    }
    c->save();
    auto selection = std::make_shared<KXSelectionController>(library.context);
    selection->initSingleton();
    selection->setCurrentFolder(bin);
    selection->setSelectedVersions(versions);
    // The video versions may come back without a value; that is turned into an empty list, which
    // the size test then rejects. The loop is given this list, so both sides start from the same
    // selection.
    const QList<KXVideoVersionRef> videoVersions = selection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>());
    if (videoVersions.size() != kSummaryBenchVersions)
        return 2;
    KXDataSummaryController data(selection);
    KXClipSummaryController clip(selection);

    double summaryFastest = 1e9;
    double loopFastest = 1e9;
    KXSummaryBenchLoop loop;
    for (int r = 0; r < kSummaryBenchRounds; ++r) {
        // The controllers' update methods are called directly, one after the other, so the time
        // covers building the strings of both summaries and nothing that a selection change would
        // do besides.
        summaryFastest = std::min(summaryFastest, korvaneBenchFastest(1, [&] {
                                      data.updateAllControls();
                                      data.updateDurationString();
                                      data.updateMultipleSelection();
                                      clip.updateInOutPointStrings();
                                      clip.updateDurationString();
                                  }));
        // The result is stored outside the timed call, because the check after the rounds needs
        // it.
        loopFastest = std::min(loopFastest, korvaneBenchFastest(1, [&] { loop = kxSummaryBenchLoop(videoVersions); }));
    }
    // The two sides must agree on the number of frames, compared as the text the summary shows,
    // such as "5990000 f". The loop must also have met all 40 volumes. Otherwise the ratio would
    // compare different work.
    if (data.frameCountString() != QStringLiteral("%1 f").arg(loop.frames) || loop.volumes != kSummaryBenchVolumes)
        return 3;
    std::printf("summary %.4f s, hand-written loop %.4f s (%d versions, fastest of %d)\n", summaryFastest, loopFastest,
                kSummaryBenchVersions, kSummaryBenchRounds);
    // The allowance of three covers what the summary does beyond summing, such as formatting its
    // strings.
    korvaneBenchGoal("summary of 20,000 versions against the loop", summaryFastest / loopFastest, "<=", 3.0, "x");
    return 0;
}
