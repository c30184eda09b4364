/*
 * Exercises tapes, tape sets, archives, slices and changers: capacities and fill levels, block
 * arithmetic, which tapes are online, and the notifications these objects send. Two helpers build
 * archives and tapes in a library fixture, and the tests compare derived values with worked
 * figures. Whether a tape is online depends on a slot lookup installed as a hook shared by the
 * whole tape class, so the fixture using it sets the hook before a test and clears it afterwards.
 * Changers and slots are built directly, without a managed object context.
 */
#include "model/KXArchive.h"
#include "model/KXArchiveResource.h"
#include "model/KXArchiveSlice.h"
#include "model/KXChanger.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/KXTapeSlot.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPException.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {
// An archive of one file of the size, cut into slices of the given block ranges on the tapes.
KXArchiveRef kxTapeTestsArchive(KXLibraryFixture& library, qint64 fileSize,
                                const QList<std::tuple<KXTapeRef, qint64, std::optional<qint64>>>& slices)
{
    KDManagedObjectContext* c = library.context.get();
    KXArchiveRef archive = insertNewArchiveWithIdentifier(c, QStringLiteral("archive"));
    auto resource = library.insert<KXArchiveResource>(QStringLiteral("ArchiveResource"));
    resource->setFileSize(fileSize);
    archive->setResource(resource);
    // Slices are numbered from 0 in the order of the list, which gives sortedParts a known order
    // to return.
    qint64 index = 0;
    for (const auto& [tape, start, end] : slices) {
        KXArchiveSliceRef slice = insertNewArchiveSlice(c);
        slice->setIndex(index++);
        slice->setStartingBlock(start);
        // An empty optional leaves the end unset, which stands for a slice still being written.
        slice->setEndingBlockExclusive(end);
        slice->setTape(tape);
        slice->setArchive(archive);
    }
    return archive;
}

// The full flag has three states: true, false and unset. Passing nullopt leaves it unset, which
// the tape set test tells apart from the default false.
KXTapeRef kxTapeTestsTape(KDManagedObjectContext* c, const QString& identifier, std::optional<qint64> type,
                          std::optional<bool> full = false)
{
    KXTapeRef tape = insertNewTapeWithIdentifier(c, identifier);
    tape->setType(type);
    tape->setIsFull(full);
    return tape;
}
} // namespace

TEST(KXTapes, CapacitiesAndFillLevels)
{
    struct Case
    {
        std::optional<qint64> type;
        qint64 capacity;
        const char* icon;
    };
    // Capacities are decimal bytes for each type number. Types 3, 4 and 5 have icons of their own
    // while the others share the unknown one. Type 9 and an unset type have capacity 0, so
    // fillLevel must cope with a zero divisor.
    const Case cases[] = {
        {1, 100'000'000'000LL, "LTOunknown.png"},
        {2, 200'000'000'000LL, "LTOunknown.png"},
        {3, 400'000'000'000LL, "LTO3.png"},
        {4, 800'000'000'000LL, "LTO4.png"},
        {5, 1'500'000'000'000LL, "LTO5.png"},
        {6, 2'500'000'000'000LL, "LTOunknown.png"},
        {7, 6'000'000'000'000LL, "LTOunknown.png"},
        {8, 12'000'000'000'000LL, "LTOunknown.png"},
        {9, 0, "LTOunknown.png"},
        {std::nullopt, 0, "LTOunknown.png"},
    };
    KXLibraryFixture library;
    for (const Case& row : cases) {
        // The trace prints -1 for the row whose type is unset.
        SCOPED_TRACE(row.type.value_or(-1));
        KXTapeRef tape = kxTapeTestsTape(library.context.get(), QStringLiteral("T"), row.type);
        EXPECT_EQ(tape->capacityByteCount(), row.capacity);
        EXPECT_EQ(tape->iconName(), QString::fromUtf8(row.icon));
        EXPECT_TRUE(tape->isEmpty());
        EXPECT_EQ(tape->fillLevel(), 0.0f);
    }
    // Half of an LTO-3 tape; a tape of an unlisted type holding data still has fill level 0.
    KXTapeRef lto3 = kxTapeTestsTape(library.context.get(), QStringLiteral("A0001L3"), 3);
    KXTapeRef odd = kxTapeTestsTape(library.context.get(), QStringLiteral("CLN001"), 9);
    // The archive has one slice, so its whole file counts for this tape: 200,000,000,000 of
    // 400,000,000,000 bytes gives 0.5.
    kxTapeTestsArchive(library, 200'000'000'000LL, {{lto3, 100, 150}});
    kxTapeTestsArchive(library, 1000, {{odd, 0, 10}});
    EXPECT_EQ(lto3->usedByteCount(), 200'000'000'000LL);
    EXPECT_FLOAT_EQ(lto3->fillLevel(), 0.5f);
    EXPECT_FALSE(lto3->isEmpty());
    EXPECT_EQ(odd->fillLevel(), 0.0f);
}

TEST(KXTapes, SlicesBlockCountsAndPartialArchives)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    KXTapeRef a = kxTapeTestsTape(c, QStringLiteral("A0001L5"), 5);
    KXTapeRef b = kxTapeTestsTape(c, QStringLiteral("A0002L5"), 5);
    // Both tapes join one set, so an archive on either of them, or spread over both, belongs to
    // that set.
    KXTapeSetRef set = insertNewTapeSet(c);
    a->setTapeSet(set);
    b->setTapeSet(set);

    KXArchiveRef whole = kxTapeTestsArchive(library, 10, {{b, 0, 50}});
    EXPECT_FALSE(whole->isPartial());
    EXPECT_EQ(whole->tapeSet(), set);
    // Tape b holds an archive at this point, but one that lies wholly on it, so nothing is partial
    // yet.
    EXPECT_TRUE(b->partialArchives().isEmpty());

    KXArchiveRef split = kxTapeTestsArchive(library, 10, {{a, 100, 150}, {b, 50, 61}});
    EXPECT_TRUE(split->isPartial());
    // Each slice counts end minus start minus one: 150 - 100 - 1 = 49 and 61 - 50 - 1 = 10,
    // together 59.
    EXPECT_EQ(split->blockCount(), 59u);
    EXPECT_EQ(a->partialArchives(), QSet<KXArchiveRef>{split});
    // Tape b carries the whole archive and the second part of the split one, so allArchives has
    // both, whether partial or not.
    EXPECT_EQ(b->allArchives(), (QSet<KXArchiveRef>{whole, split}));
    const QList<KXArchiveSliceRef> parts = split->sortedParts();
    ASSERT_EQ(parts.size(), 2);
    // The slice on tape a was given index 0 and therefore comes first.
    EXPECT_EQ(parts[0]->tape(), a);

    // A running slice (end unset) and ends not above start + 1 count no blocks, never wrap.
    struct Case
    {
        std::optional<qint64> start, end;
        quint64 blocks;
    };
    // The smallest range that counts is {0, 2}, with 2 - 0 - 1 = 1 block. For {100, 50} the plain
    // sum would be -51, which as an unsigned number would become huge, so the result is held at 0.
    const Case cases[] = {{100, 150, 49}, {100, std::nullopt, 0}, {std::nullopt, 150, 0}, {100, 101, 0},
                          {100, 100, 0},  {100, 50, 0},          {0, 2, 1}};
    for (const Case& row : cases) {
        KXArchiveSliceRef slice = insertNewArchiveSlice(c);
        slice->setStartingBlock(row.start);
        slice->setEndingBlockExclusive(row.end);
        EXPECT_EQ(slice->blockCount(), row.blocks) << row.start.value_or(-1) << " " << row.end.value_or(-1);
    }
    // With no slices there is no tape to take a set from, and the answer is null.
    EXPECT_FALSE(insertNewArchiveWithIdentifier(c, QStringLiteral("empty"))->tapeSet());
}

// The slot lookup of the job engine, standing in for its changer controller: it keeps the
// answer in the tape and announces a changed slot.
class KXTapeSetsOnline : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hook captures this fixture and is held by the class, not by one tape, so it must not
        // outlive the test; TearDown clears it.
        KXTape::setSlotHook([this](KXTape& tape) {
            // An identifier missing from the hash yields a null slot, meaning the tape is in no
            // slot.
            const KXTapeSlotRef found = slotsByTape.value(tape.identifier());
            // Compares with the stored transientSlot. Asking slot() here would run this hook again
            // from within itself.
            if (found != tape.transientSlot()) {
                // The announcement surrounds the change and is sent only when the slot differs, so
                // repeated lookups stay silent.
                tape.willChangeValueForKey(QStringLiteral("slot"));
                tape.setSlot(found);
                tape.didChangeValueForKey(QStringLiteral("slot"));
            }
            return found;
        });
    }
    void TearDown() override { KXTape::setSlotHook(nullptr); }
    // The changer controller's report for one tape: its slot changed.
    void moveTape(const KXTapeRef& tape, const KXTapeSlotRef& slot)
    {
        if (slot)
            slotsByTape.insert(tape->identifier(), slot);
        else
            slotsByTape.remove(tape->identifier());
        // The result is not needed; the call runs the hook, which stores the new slot and tells
        // the observers.
        tape->slot();
    }
    QHash<QString, KXTapeSlotRef> slotsByTape;
};

TEST_F(KXTapeSetsOnline, OnlineWhileOneTapeIsInASlot)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    KXTapeSetRef set = insertNewTapeSet(c);
    KXTapeRef second = kxTapeTestsTape(c, QStringLiteral("A0002L5"), 5);
    KXTapeRef first = kxTapeTestsTape(c, QStringLiteral("A0001L5"), 5);
    KXTapeRef full = kxTapeTestsTape(c, QStringLiteral("A0000L5"), 5, true);
    KXTapeRef unset = kxTapeTestsTape(c, QStringLiteral("A0003L5"), 5, std::nullopt);
    // The tapes are handed over out of identifier order so that the ordered lists below have
    // something to sort.
    set->setTapes({second, first, full, unset});
    EXPECT_FALSE(set->isOnline());
    EXPECT_EQ(set->fillLevel(), 0.0);
    EXPECT_EQ(set->availableFillLevel(), 0.0); // no available tapes
    EXPECT_EQ(set->type(), std::optional<qint64>(5));
    EXPECT_EQ(set->iconName(), QStringLiteral("LTO5set.png"));

    auto drive = std::make_shared<KXTapeSlot>(QStringLiteral("Drive0"));
    auto slot1 = std::make_shared<KXTapeSlot>(QStringLiteral("Slot1"));
    auto slot2 = std::make_shared<KXTapeSlot>(QStringLiteral("Slot2"));
    auto slot3 = std::make_shared<KXTapeSlot>(QStringLiteral("Slot3"));
    moveTape(second, drive);
    EXPECT_TRUE(set->isOnline());
    moveTape(first, slot1);
    moveTape(full, slot2);
    moveTape(unset, slot3);
    // Being full or having no full flag does not keep a tape from counting as online.
    EXPECT_EQ(set->onlineTapes().size(), 4);
    // The tape marked full and the one with an unset flag are both left out; availability needs
    // the flag to be false.
    EXPECT_EQ(set->orderedAvailableTapes(), (QList<KXTapeRef>{first, second}));
    // Two available tapes of 1.5 TB give 3 TB, while the set's whole capacity covers four tapes
    // and gives 6 TB.
    EXPECT_EQ(set->availableCapacity(), 3'000'000'000'000LL);
    EXPECT_EQ(set->capacityByteCount(), 6'000'000'000'000LL);
    // A0000L5 has the lowest identifier; being full does not move it back.
    EXPECT_EQ(set->orderedTapes().first(), full);

    moveTape(second, nullptr);
    moveTape(first, nullptr);
    moveTape(full, nullptr);
    // The tape with the unset full flag is still in its slot, and one such tape is enough.
    EXPECT_TRUE(set->isOnline());
    moveTape(unset, nullptr);
    EXPECT_FALSE(set->isOnline());

    // A tape that joins the set later is followed too; one that leaves is not.
    KXTapeRef late = kxTapeTestsTape(c, QStringLiteral("A0004L5"), 5);
    // Joins from the tape's side of the relationship, where the first four were set from the set's
    // side.
    late->setTapeSet(set);
    moveTape(late, slot1);
    EXPECT_TRUE(set->isOnline());
    // The tape is still in slot1 when it leaves, so the set must go offline because of the removal
    // alone, without any slot change.
    set->removeTapesObject(late);
    EXPECT_FALSE(set->isOnline());
    // Emptying the slot first makes each of these two moves a real change that the hook announces;
    // the set must ignore both.
    moveTape(late, nullptr);
    moveTape(late, slot2);
    EXPECT_FALSE(set->isOnline());
    EXPECT_TRUE(c->save());
}

// The tape announces its slot identifier once per set, by hand (it is not announced automatically).
TEST(KXTapes, SlotIdentifierIsAnnouncedOnce)
{
    struct Counter : KPObject
    {
        int changes = 0;
        void observeValueForKeyPath(const QString&, KPObject*, const KPKeyValueChange&) override { ++changes; }
    };
    KXLibraryFixture library;
    KXTapeRef tape = insertNewTapeWithIdentifier(library.context.get(), QStringLiteral("A0001L5"));
    auto counter = std::make_shared<Counter>();
    // The observer is passed as a raw pointer, so the counter has to stay alive until
    // removeObserver.
    tape->addObserver(counter.get(), QStringLiteral("slotIdentifier"));
    tape->setSlotIdentifier(QStringLiteral("Slot4"));
    tape->setSlotIdentifier(QString());
    tape->removeObserver(counter.get(), QStringLiteral("slotIdentifier"));
    // One change for the set to "Slot4" and one for the reset to null. Automatic announcements on
    // top of the manual ones would raise the count.
    EXPECT_EQ(counter->changes, 2);
    EXPECT_TRUE(tape->slotIdentifier().isNull());
}

TEST(KXChangers, SlotListsAndIndexedChanges)
{
    // Makes a slot from name, type and state. In the expectations below type 0 is a regular slot,
    // 1 a drive and 2 a mail slot.
    auto slot = [](const char* name, int type, int state) {
        auto s = std::make_shared<KXTapeSlot>(QString::fromUtf8(name));
        s->setType(type);
        s->setState(state);
        return s;
    };
    const KXTapeSlotRef regular = slot("Slot1", 0, 1), drive1 = slot("Drive0", 1, 2), drive2 = slot("Drive1", 1, 2),
                        mail = slot("MailSlot0", 2, 2);
    KXChanger changer(QStringLiteral("Loader"), QStringLiteral("changer0"), {regular, drive1, drive2, mail});
    EXPECT_EQ(changer.regularSlots(), QList<KXTapeSlotRef>{regular});
    EXPECT_EQ(changer.drives(), (QList<KXTapeSlotRef>{drive1, drive2}));
    EXPECT_EQ(changer.mailSlots(), QList<KXTapeSlotRef>{mail});
    // The regular slot has state 1 and is listed as occupied; the drives have state 2 and are not.
    EXPECT_EQ(changer.occupiedRegularSlots(), QList<KXTapeSlotRef>{regular});
    EXPECT_TRUE(changer.occupiedDrives().isEmpty());
    EXPECT_EQ(drive1->iconName(), QStringLiteral("lto_drive.png"));
    EXPECT_EQ(mail->iconName(), QStringLiteral("lto_mailSlot.png"));
    EXPECT_EQ(regular->iconName(), QStringLiteral("lto_regularSlot.png"));
    // Type 7 is none of the three known kinds, so the slot has no icon name at all.
    EXPECT_TRUE(slot("Odd", 7, 0)->iconName().isNull());
    regular->setInsertedTapeIdentifer(QStringLiteral("A0001L5"));
    // Just the tail is compared, so the start of the description is free to vary.
    EXPECT_TRUE(regular->description().endsWith(QStringLiteral(" insertedTape:A0001L5 identifier:Slot1")));

    // Observers see each insertion and removal with its index.
    struct Recorder : KPObject
    {
        QList<std::pair<KPKeyValueChangeKind, QList<qsizetype>>> changes;
        void observeValueForKeyPath(const QString&, KPObject*, const KPKeyValueChange& change) override
        {
            changes.append({change.kind, change.indexes});
        }
    };
    auto recorder = std::make_shared<Recorder>();
    changer.addObserver(recorder.get(), QStringLiteral("slots"));
    // The changer begins with four slots, so the appended one is reported at index 4.
    changer.addSlot(slot("Slot2", 0, 2));
    // Takes out the regular slot, which moves the two drives to positions 0 and 1 for the next
    // removal.
    changer.removeObjectFromSlotsAtIndex(0);
    // The indexes are given in descending order and reported in ascending order, as one change and
    // not two.
    changer.removeSlotsAtIndexes({1, 0});
    changer.removeObserver(recorder.get(), QStringLiteral("slots"));
    ASSERT_EQ(recorder->changes.size(), 3);
    EXPECT_EQ(recorder->changes[0], std::make_pair(KPKeyValueChangeKind::Insertion, QList<qsizetype>{4}));
    EXPECT_EQ(recorder->changes[1], std::make_pair(KPKeyValueChangeKind::Removal, QList<qsizetype>{0}));
    EXPECT_EQ(recorder->changes[2], std::make_pair(KPKeyValueChangeKind::Removal, QList<qsizetype>{0, 1}));
    // Four slots, plus one added, minus one, minus two leaves two: the mail slot and Slot2.
    EXPECT_EQ(changer.tapeSlots().size(), 2);
    // The slot list may be omitted, and the changer then starts with none.
    KXChanger bare(QStringLiteral("Empty"), QStringLiteral("changer1"));
    EXPECT_TRUE(bare.mailSlots().isEmpty());

    // Each row leaves one argument null and keeps the other valid, so the reason text shows which
    // one was refused.
    for (const auto& [name, identifier, reason] :
         {std::tuple{QString(), QStringLiteral("id"), "Specified name is nil"},
          std::tuple{QStringLiteral("n"), QString(), "Specified identifier is nil"}}) {
        try {
            KXChanger broken(name, identifier);
            // Reached when the constructor accepts the null argument; without it the test would
            // pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const KPException& e) {
            EXPECT_EQ(e.name(), KPInvalidArgumentException);
            EXPECT_EQ(e.reason(), QString::fromUtf8(reason));
        }
    }
}
