// The tape steps' rows over changer models built in the test.
#include "app/wizards/KXTapePlaceholders.h"
#include "model/KXChanger.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/KXTapeSlot.h"
#include "model/tests/KXModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Makes a slot from the three forms of the tape argument: a null pointer gives an empty slot, a
// name gives a ready slot with that tape, and an empty name would give a ready slot whose tape has
// no identifier.
KXTapeSlotRef kxTapeRowSlot(const char* identifier, int type, const char* tape)
{
    auto slot = std::make_shared<KXTapeSlot>(QString::fromLatin1(identifier));
    slot->setType(type);
    slot->setState(tape ? KXTapeSlot::kReadyState : KXTapeSlot::kEmptyState);
    // The pointer is tested before its first character is read, since empty slots pass null.
    if (tape && *tape)
        slot->setInsertedTapeIdentifer(QString::fromLatin1(tape));
    return slot;
}

} // namespace

TEST(KXTapePlaceholders, RowsShowTheirChangerTapeAndSlot)
{
    KXLibraryFixture library;
    auto free = library.insert<KXTape>(QStringLiteral("Tape"));
    free->setIdentifier(QStringLiteral("A00001L5"));
    auto member = library.insert<KXTape>(QStringLiteral("Tape"));
    member->setIdentifier(QStringLiteral("A00002L5"));
    auto set = library.insert<KXTapeSet>(QStringLiteral("TapeSet"));
    set->setName(QStringLiteral("Feature"));
    // Only A00002L5 joins a set. This is the one difference between the two tapes that decides
    // below whether a row can be selected.
    set->addTapesObject(member);
    auto changer =
        std::make_shared<KXChanger>(QStringLiteral("Virtual Changer"), QStringLiteral("changer0"),
                                    QList<KXTapeSlotRef>{kxTapeRowSlot("Drive0", KXTapeSlot::kDriveType, "A00009L5"),
                                                         kxTapeRowSlot("Slot1", KXTapeSlot::kRegularSlotType, "A00001L5"),
                                                         kxTapeRowSlot("Slot2", KXTapeSlot::kRegularSlotType, "A00002L5"),
                                                         kxTapeRowSlot("Slot3", KXTapeSlot::kRegularSlotType, nullptr),
                                                         kxTapeRowSlot("MailSlot0", KXTapeSlot::kMailSlotType, nullptr)});

    auto changerRow = KXChangerPlaceholder::placeholderWithChanger(changer);
    EXPECT_EQ(changerRow->valueForKey(QStringLiteral("name")), QStringLiteral("Virtual Changer"));
    // Only the regular slots are counted, two of the three being filled. The empty mail slot is
    // left out, and the tape in the drive has a line of its own.
    EXPECT_EQ(changerRow->slotInfo(), QStringLiteral("2 of 3 slots occupied\n1 tapes in drive"));
    EXPECT_EQ(changerRow->valueForKey(QStringLiteral("statusText")), changerRow->slotInfo());
    EXPECT_FALSE(changerRow->valueForKey(QStringLiteral("isTape")).toBool());

    auto drive = KXUnknownTapePlaceholder::placeholderWithTapeSlot(changer->tapeSlots()[0]);
    // The row for a tape in a drive doesn't give its identifier, although the slot carries
    // A00009L5. What tells such rows apart is the slot's name.
    EXPECT_EQ(drive->valueForKey(QStringLiteral("name")), QStringLiteral("Unknown"));
    EXPECT_EQ(drive->valueForKey(QStringLiteral("slotInfo")), QStringLiteral("Drive0"));
    EXPECT_FALSE(drive->isSelectable());
    EXPECT_FALSE(kxTapeRowIcon().isNull());

    auto freeRow = KXTapePlaceholder::placeholderWithTape(free);
    auto memberRow = KXTapePlaceholder::placeholderWithTape(member);
    EXPECT_EQ(freeRow->valueForKey(QStringLiteral("name")), QStringLiteral("A00001L5"));
    // No archives were inserted for the tape, hence the zero.
    EXPECT_EQ(freeRow->valueForKey(QStringLiteral("statusText")), QStringLiteral("0 archives"));
    EXPECT_TRUE(freeRow->isSelectable());
    EXPECT_TRUE(freeRow->canBeDeleted());
    // A tape without a set gives an invalid value, not an empty name, so the check is on validity.
    EXPECT_FALSE(freeRow->valueForKey(QStringLiteral("tapeSetName")).isValid());
    // A tape that already belongs to a set can't be chosen for another one.
    EXPECT_FALSE(memberRow->isSelectable());
    EXPECT_EQ(memberRow->valueForKey(QStringLiteral("tapeSetName")), QStringLiteral("Feature"));

    // A changer is selectable through its rows: drives alone do not make it so.
    changerRow->addObjectToChildren(drive);
    // Called after each change of the children, because the check that follows relies on the new
    // state. The drive's row can't be selected, so the changer can't either; the free tape then
    // changes that.
    changerRow->updateSelectability();
    EXPECT_FALSE(changerRow->isSelectable());
    changerRow->addObjectToChildren(freeRow);
    changerRow->updateSelectability();
    EXPECT_TRUE(changerRow->isSelectable());
}
