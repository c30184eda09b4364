#pragma once

#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"

// An in-memory library of five clip versions in one bin, of 24, 48, 10, 100 and 30 frames at
// 24 fps; the second has timecode from 86400 (01:00:00.00) and the cue points (10, duration 0)
// and (20, duration 4). The selection controller lists nothing until list() is called.
struct KXTimelineTestLibrary
{
    KXTimelineTestLibrary()
    {
        KDManagedObjectContext* c = library.context.get();
        kxInsertFixedFolders(c);
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("P"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("A"));
        for (int frames : {24, 48, 10, 100, 30}) {
            const KXVideoClipRef clip = kxInsertClip(c, QStringLiteral("clip%1.mov").arg(frames), {bin});
            clip->setDuration(frames);
            clip->setFps(24.0);
            clips.append(clip);
            versions.append(std::dynamic_pointer_cast<KXVideoVersion>(clip->versions().first()));
        }
        auto range = library.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
        range->setStartFrame(86400);
        range->setEndFrameInclusive(86400 + 47);
        range->setFps(24.0);
        range->setDropFlag(false);
        clips[1]->setTimecodeRange(range);
        cuePoints.append(XMManagedObjectContext::insertNewCuePointWithPosition(c, 10, clips[1]));
        cuePoints.append(XMManagedObjectContext::insertNewCuePointWithPosition(c, 20, clips[1]));
        cuePoints[0]->setName(QStringLiteral("slate"));
        cuePoints[1]->setDuration(4);
        cuePoints[1]->setName(QStringLiteral("action"));
        selection = std::make_shared<KXSelectionController>(library.context);
        selection->initSingleton();
    }
    // The bin's versions listed, in the order of versions.
    void list() { selection->setCurrentFolder(bin); }
    // The player's timeline of every version (all selected), each item playing its version.
    std::shared_ptr<KRTimeline> timeline() const
    {
        QList<KRTimelineItemRef> items;
        for (const KXVideoVersionRef& version : versions) {
            auto playable = std::make_shared<KRPlayable>();
            playable->playingCateogory = 1;
            playable->frameCount = version->frameCount().value_or(0);
            playable->fps = 24.0;
            playable->URIIdentifier = version->URIIdentifier();
            items.append(std::make_shared<KRTimelineItem>(playable));
        }
        return KRTimeline::timelineWithTimelineItems(items);
    }

    KXLibraryFixture library;
    KXFolderRef bin;
    QList<KXVideoClipRef> clips;
    QList<KXVideoVersionRef> versions;
    QList<KXCuePointRef> cuePoints;
    std::shared_ptr<KXSelectionController> selection;
};

struct KXTestBrowser : KXMainBrowserViewProtocol
{
    int tabViewIndex() const override { return index; }
    void setTabViewIndex(int i) override { index = i; }
    int index = 0;
};
