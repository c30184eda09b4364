/*
 * Presents changers, tapes, tape sets and slots with unknown tapes as rows whose cells are read by
 * key. A row keeps its model object as the represented object; the typed accessors convert it
 * back, and the texts are built from the model at each read. valueForKey() answers a row's own
 * keys first and leaves the others to XBPlaceholder, while the lists of affecting key paths name
 * what a text depends on. A changer's selectability comes from its children, so
 * updateSelectability() has to run after they are added and again when theirs changes.
 */
#include "app/wizards/KXTapePlaceholders.h"

#include "model/KXChanger.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/KXTapeSlot.h"
#include "model/ui/XMImageFactory.h"
#include "platform/core/KPKeyValueCoding.h"

namespace {
const QString kKXUnknown = QStringLiteral("Unknown");
// The key of the sheet's column of "Refresh" buttons, which shows no value.
const QString kKXRefresh = QStringLiteral("refresh");
} // namespace

QImage kxTapeRowIcon()
{
    // The PNG is asked for only when the JPEG cannot be loaded.
    QImage image = XMImageFactory::imageNamed(QStringLiteral("lto_drive.jpeg"));
    // The model's artwork under its own name until the JPEG of its own is there.
    return image.isNull() ? XMImageFactory::imageNamed(QStringLiteral("lto_drive.png")) : image;
}

std::shared_ptr<KXChangerPlaceholder> KXChangerPlaceholder::placeholderWithChanger(const KXChangerRef& changer)
{
    return placeholderWithRepresentedObject<KXChangerPlaceholder>(kpObjectValue(changer));
}

KXChangerRef KXChangerPlaceholder::changer() const
{
    return kpObjectFromValue<KXChanger>(representedObject());
}

QString KXChangerPlaceholder::slotInfo() const
{
    // The local variable hides the method of the same name, hence the "this->".
    const KXChangerRef changer = this->changer();
    if (!changer)
        return {};
    // Slots and drives are counted from separate lists. With 18 of 24 regular slots filled and 1
    // loaded drive the text is "18 of 24 slots occupied", then "1 tapes in drive" on a second
    // line.
    return QStringLiteral("%1 of %2 slots occupied\n%3 tapes in drive")
        .arg(changer->occupiedRegularSlots().size())
        .arg(changer->regularSlots().size())
        .arg(changer->occupiedDrives().size());
}

void KXChangerPlaceholder::updateSelectability()
{
    // Starts at false, so a changer without rows cannot be selected. A single selectable tape
    // among unknown ones is enough to make it selectable.
    bool any = false;
    for (const XBPlaceholderRef& child : children())
        any = any || child->isSelectable();
    setIsSelectable(any);
}

QVariant KXChangerPlaceholder::valueForKey(const QString& key) const
{
    if (key == QLatin1String("changer"))
        return kpObjectValue(changer());
    if (key == QLatin1String("name"))
        return changer() ? QVariant(changer()->name()) : QVariant();
    // Both keys give the same text, so a layout can show it in either place.
    if (key == QLatin1String("slotInfo") || key == QLatin1String("statusText"))
        return slotInfo();
    if (key == QLatin1String("isTape"))
        return false;
    // Keys that the tape rows fill and a changer has nothing for; they are answered here with an
    // empty value and do not reach the base class.
    if (key == QLatin1String("tapeSetName") || key == QLatin1String("icon") || key == kKXRefresh)
        return {};
    return XBPlaceholder::valueForKey(key);
}

QStringList KXChangerPlaceholder::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // The counts come from the changer's slots, so both texts depend on that relation as well as
    // on the represented object.
    if (key == QLatin1String("slotInfo") || key == QLatin1String("statusText"))
        return {QStringLiteral("representedObject"), QStringLiteral("representedObject.slots")};
    return XBPlaceholder::keyPathsForValuesAffectingValueForKey(key);
}

std::shared_ptr<KXTapePlaceholder> KXTapePlaceholder::placeholderWithTape(const KXTapeRef& tape)
{
    // Goes through setTape(), which also decides the selectability.
    auto row = std::make_shared<KXTapePlaceholder>();
    row->setTape(tape);
    return row;
}

KXTapeRef KXTapePlaceholder::tape() const
{
    return kpObjectFromValue<KXTape>(representedObject());
}

void KXTapePlaceholder::setTape(const KXTapeRef& tape)
{
    // Wrapped so that observers of "tape" learn of the change, although the object is stored as
    // the represented object.
    changeValueForKey(tapeKey, [&] { setRepresentedObject(kpObjectValue(tape)); });
    // Decided at assignment only. When the tape joins or leaves a set later, the row keeps its
    // state until the tape is set again. A row without a tape is not selectable.
    setIsSelectable(tape && !tape->tapeSet());
}

QString KXTapePlaceholder::slotInfo() const
{
    const KXTapeRef tape = this->tape();
    const KXTapeSlotRef slot = tape ? tape->slot() : nullptr;
    // Returns a null string, not just an empty one, when there is no slot; valueForKey() relies on
    // the difference.
    return slot ? slot->identifier() : QString();
}

bool KXTapePlaceholder::canBeDeleted() const
{
    const KXTapeRef tape = this->tape();
    // A row without a tape answers false, which also counts against deleting a set that contains
    // such a row.
    return tape && tape->archiveSlices().isEmpty();
}

QVariant KXTapePlaceholder::valueForKey(const QString& key) const
{
    const KXTapeRef tape = this->tape();
    if (key == tapeKey)
        return kpObjectValue(tape);
    if (key == QLatin1String("name"))
        return tape ? QVariant(tape->identifier()) : QVariant();
    if (key == QLatin1String("icon"))
        return kxTapeRowIcon();
    if (key == QLatin1String("slotInfo")) {
        // Only a null text becomes an empty value; a slot with an empty identifier still gives a
        // string.
        const QString info = slotInfo();
        return info.isNull() ? QVariant() : QVariant(info);
    }
    if (key == QLatin1String("statusText"))
        return QStringLiteral("%1 archives").arg(tape ? tape->archiveSlices().size() : 0);
    if (key == QLatin1String("isTape"))
        return true;
    if (key == QLatin1String("tapeSetName")) {
        const KXTapeSetRef set = tape ? tape->tapeSet() : nullptr;
        return set ? QVariant(set->name()) : QVariant();
    }
    if (key == QLatin1String("canBeDeleted"))
        return canBeDeleted();
    // Three outcomes: true, false, or an empty value while setShowsCheckBox() has not been called.
    if (key == QLatin1String("showsCheckBox"))
        return mShowsCheckBox ? QVariant(*mShowsCheckBox) : QVariant();
    if (key == kKXRefresh)
        return {};
    return XBPlaceholder::valueForKey(key);
}

void KXTapePlaceholder::setValueForKey(const QVariant& value, const QString& key)
{
    // Has to go through setTape(), so that setting the key also updates the selectability.
    if (key == tapeKey)
        setTape(kpObjectFromValue<KXTape>(value));
    else
        XBPlaceholder::setValueForKey(value, key);
}

QStringList KXTapePlaceholder::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // The text changes when the row gets another tape, when the tape moves to another slot and
    // when the slot is renamed, so each link of the path is listed.
    if (key == QLatin1String("slotInfo"))
        return {tapeKey, QStringLiteral("tape.slot"), QStringLiteral("tape.slot.identifier")};
    return XBPlaceholder::keyPathsForValuesAffectingValueForKey(key);
}

std::shared_ptr<KXUnknownTapePlaceholder> KXUnknownTapePlaceholder::placeholderWithTapeSlot(const KXTapeSlotRef& slot)
{
    auto row = placeholderWithRepresentedObject<KXUnknownTapePlaceholder>(kpObjectValue(slot));
    // That such rows are not selectable rests on this line, so they should be made through this
    // method and not constructed directly.
    row->setIsSelectable(false);
    return row;
}

KXTapeSlotRef KXUnknownTapePlaceholder::tapeSlot() const
{
    return kpObjectFromValue<KXTapeSlot>(representedObject());
}

QVariant KXUnknownTapePlaceholder::valueForKey(const QString& key) const
{
    if (key == QLatin1String("name") || key == QLatin1String("statusText") || key == QLatin1String("tapeSetName"))
        return kKXUnknown;
    if (key == QLatin1String("icon"))
        return kxTapeRowIcon();
    // The slot is known even though its tape is not, so its identifier can be shown.
    if (key == QLatin1String("slotInfo"))
        return tapeSlot() ? QVariant(tapeSlot()->identifier()) : QVariant();
    // True although there is no tape object behind the row; "isTape" alone does not promise a
    // value for "tape".
    if (key == QLatin1String("isTape"))
        return true;
    if (key == QLatin1String("canBeDeleted"))
        return false;
    if (key == kKXRefresh)
        return {};
    return XBPlaceholder::valueForKey(key);
}

std::shared_ptr<KXTapeSetPlaceholder> KXTapeSetPlaceholder::placeholderWithTapeSet(const KXTapeSetRef& tapeSet)
{
    // Makes the row for the set only. The tape rows are added by the caller, and canBeDeleted()
    // depends on them.
    auto row = std::make_shared<KXTapeSetPlaceholder>();
    row->setTapeSet(tapeSet);
    return row;
}

KXTapeSetRef KXTapeSetPlaceholder::tapeSet() const
{
    return kpObjectFromValue<KXTapeSet>(representedObject());
}

void KXTapeSetPlaceholder::setTapeSet(const KXTapeSetRef& tapeSet)
{
    changeValueForKey(tapeSetKey, [&] { setRepresentedObject(kpObjectValue(tapeSet)); });
}

QString KXTapeSetPlaceholder::name() const
{
    const KXTapeSetRef set = tapeSet();
    return set ? set->name() : QString();
}

void KXTapeSetPlaceholder::setName(const QString& name)
{
    // Renames the tape set in the model itself. Without a set the name is dropped and observers
    // are told nothing.
    if (const KXTapeSetRef set = tapeSet())
        changeValueForKey(QStringLiteral("name"), [&] { set->setName(name); });
}

QString KXTapeSetPlaceholder::statusText() const
{
    const KXTapeSetRef set = tapeSet();
    // With 2 of 5 tapes online the text is "2 of 5 tapes online"; without a set both numbers are
    // 0.
    return QStringLiteral("%1 of %2 tapes online").arg(set ? set->onlineTapes().size() : 0).arg(set ? set->tapes().size() : 0);
}

bool KXTapeSetPlaceholder::canBeDeleted() const
{
    // Asks the child rows, not the tape set, so the answer is meaningful only once the children
    // are in place. Children of another type are ignored.
    for (const XBPlaceholderRef& child : children())
        if (const auto tapeRow = std::dynamic_pointer_cast<KXTapePlaceholder>(child); tapeRow && !tapeRow->canBeDeleted())
            return false;
    return true;
}

QVariant KXTapeSetPlaceholder::valueForKey(const QString& key) const
{
    if (key == tapeSetKey)
        return kpObjectValue(tapeSet());
    if (key == QLatin1String("name"))
        return name();
    if (key == QLatin1String("statusText"))
        return statusText();
    // Tells a set's row apart from the tape rows below it, which answer true.
    if (key == QLatin1String("isTape"))
        return false;
    if (key == QLatin1String("canBeDeleted"))
        return canBeDeleted();
    if (key == QLatin1String("showsCheckBox"))
        return true;
    if (key == QLatin1String("slotInfo") || key == QLatin1String("tapeSetName") || key == QLatin1String("icon"))
        return {};
    return XBPlaceholder::valueForKey(key);
}

void KXTapeSetPlaceholder::setValueForKey(const QVariant& value, const QString& key)
{
    // Both keys go through their setters, so that the represented object or the model's name
    // changes and observers are told.
    if (key == tapeSetKey)
        setTapeSet(kpObjectFromValue<KXTapeSet>(value));
    else if (key == QLatin1String("name"))
        setName(value.toString());
    else
        XBPlaceholder::setValueForKey(value, key);
}

QStringList KXTapeSetPlaceholder::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // The online count is followed through the set's "isOnline" key.
    if (key == QLatin1String("statusText"))
        return {QStringLiteral("representedObject.isOnline")};
    // Another set brings another name. Renaming through setName() announces "name" by itself, so
    // only the change of set is listed.
    if (key == QLatin1String("name"))
        return {tapeSetKey};
    return XBPlaceholder::keyPathsForValuesAffectingValueForKey(key);
}
