/*
 * Keeps the four values of a changer slot as stored keys of the base object and derives an icon
 * name and a description from them. The constructor declares each key with its starting value, and
 * the accessors then read and write through the same key constants.
 */
#include "model/KXTapeSlot.h"

#include "platform/core/KPFormat.h"

namespace {
const QString kTapeSlotIdentifierKey = QStringLiteral("identifier");
const QString kTapeSlotInsertedTapeKey = QStringLiteral("insertedTapeIdentifer");
const QString kTapeSlotTypeKey = QStringLiteral("type");
const QString kTapeSlotStateKey = QStringLiteral("state");
} // namespace

KXTapeSlot::KXTapeSlot(const QString& identifier)
{
    // Type 0 equals kRegularSlotType, so a new slot counts as a regular one until setType() is
    // called. State 0 is neither kReadyState nor kEmptyState and thus marks a slot whose state has
    // not been set.
    declareStoredKey(kTapeSlotIdentifierKey, identifier);
    declareStoredKey(kTapeSlotInsertedTapeKey, QString());
    declareStoredKey(kTapeSlotTypeKey, 0);
    declareStoredKey(kTapeSlotStateKey, 0);
}

QString KXTapeSlot::identifier() const
{
    return storedValue(kTapeSlotIdentifierKey).toString();
}

void KXTapeSlot::setIdentifier(const QString& identifier)
{
    setStoredValue(kTapeSlotIdentifierKey, identifier);
}

QString KXTapeSlot::insertedTapeIdentifer() const
{
    return storedValue(kTapeSlotInsertedTapeKey).toString();
}

void KXTapeSlot::setInsertedTapeIdentifer(const QString& identifier)
{
    setStoredValue(kTapeSlotInsertedTapeKey, identifier);
}

int KXTapeSlot::type() const
{
    return storedValue(kTapeSlotTypeKey).toInt();
}

void KXTapeSlot::setType(int type)
{
    setStoredValue(kTapeSlotTypeKey, type);
}

int KXTapeSlot::state() const
{
    return storedValue(kTapeSlotStateKey).toInt();
}

void KXTapeSlot::setState(int state)
{
    setStoredValue(kTapeSlotStateKey, state);
}

QString KXTapeSlot::iconName() const
{
    switch (type()) {
    case kDriveType:
        return QStringLiteral("lto_drive.png");
    case kMailSlotType:
        return QStringLiteral("lto_mailSlot.png");
    case kRegularSlotType:
        return QStringLiteral("lto_regularSlot.png");
    // Any type outside the three constants, such as 3, gives a null string.
    default:
        return QString();
    }
}

QString KXTapeSlot::description() const
{
    return KPObject::description() + kpFormat(" insertedTape:%@ identifier:%@", insertedTapeIdentifer(), identifier());
}
