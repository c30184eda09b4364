/*
 * Keeps the state of the clip matching rows: which candidate a clip is paired with, whether the
 * row is switched on, and how it is drawn. Changes of the match, the duplicate flag and the on/off
 * state are announced to observers, and the derived keys name the keys they depend on, so a bound
 * view follows. A plain row stores its state, while a compound row works it out from its children,
 * which is why a child's change is announced on its parent too.
 */
#include "app/ingest/KXMatchingPlaceholder.h"

#include "model/KXResourceOwner.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"

KP_REGISTER_CLASS(KXMatchingPlaceholder, XBPlaceholder);
KP_REGISTER_CLASS(KXCompoundMatchingPlaceholder, KXMatchingPlaceholder);

namespace {
const QString kKXEnabledKey = QStringLiteral("enabled");
const QString kKXMultipleValuesMarker = QStringLiteral("NSMultipleValuesMarker");
} // namespace

std::shared_ptr<KXMatchingPlaceholder> KXMatchingPlaceholder::placeholderWithResourceOwner(const KXResourceOwnerRef& owner)
{
    return placeholderWithRepresentedObject<KXMatchingPlaceholder>(kpObjectValue(owner));
}

KXResourceOwnerRef KXMatchingPlaceholder::resourceOwner() const
{
    return kpObjectFromValue<KXResourceOwner>(representedObject());
}

KXResourceOwnerRef KXMatchingPlaceholder::effectiveResourceOwner() const
{
    if (KXResourceOwnerRef owner = resourceOwner())
        return owner;
    // Looks one level up at most, which is enough for a candidate row directly under its compound
    // row.
    const auto parentRow = std::dynamic_pointer_cast<KXMatchingPlaceholder>(parent());
    return parentRow ? parentRow->resourceOwner() : nullptr;
}

void KXMatchingPlaceholder::setMatchedObject(const QVariant& object)
{
    changeValueForKey(QStringLiteral("matchedObject"), [&] { mMatchedObject = object; });
}

void KXMatchingPlaceholder::setIsDuplicate(bool duplicate)
{
    // An unchanged flag returns early, so observers of the flag and of the text colour that
    // depends on it are not woken for nothing.
    if (duplicate == mIsDuplicate)
        return;
    changeValueForKey(QStringLiteral("isDuplicate"), [&] { mIsDuplicate = duplicate; });
}

QString KXMatchingPlaceholder::matchingIndicator() const
{
    // Children are tested first because a compound row also reports a valid matched object, the
    // marker, and would otherwise get the arrow of a single match.
    if (!isLeaf())
        return QString(QChar(0x21C9));
    if (matchedObject().isValid())
        return QString(QChar(0x2192));
    return QStringLiteral("?");
}

QColor KXMatchingPlaceholder::textColor() const
{
    if (!mIsDuplicate)
        return QColor();
    return mWarnDuplicates ? warningColor() : QColor(Qt::red);
}

void KXMatchingPlaceholder::setEnabled(qint32 enabled)
{
    // A request for the mixed state counts as on, so -1 is neither stored here nor handed down to
    // the children.
    const qint32 state = enabled == -1 ? 1 : enabled;
    const auto parentRow = std::dynamic_pointer_cast<KXMatchingPlaceholder>(parent());
    // The siblings go off before this row goes on, so two rows of a single-choice parent are not
    // on together. The nested calls pass 0 and skip this branch, which ends the recursion.
    if (state == 1 && parentRow && !parentRow->allowsMultipleEnabledChildren())
        for (const XBPlaceholderRef& sibling : parentRow->children())
            if (sibling.get() != this && sibling->enabled() != 0)
                sibling->setEnabled(0);
    // Compares with the stored state of the base class, because enabled() is virtual and a
    // compound row would answer from its children. The parent announces the same key around the
    // change, since its own value can depend on this row.
    if (state != XBPlaceholder::enabled()) {
        if (parentRow)
            parentRow->willChangeValueForKey(kKXEnabledKey);
        XBPlaceholder::setEnabled(state);
        if (parentRow)
            parentRow->didChangeValueForKey(kKXEnabledKey);
    }
    const QList<XBPlaceholderRef> rows = children();
    // With a single choice, only the first child is switched on. For three children, child 0 goes
    // on and its own call switches 1 and 2 off; going on with the loop would move the choice to
    // the last child. Switching off reaches all children.
    const bool onlyFirst = !mAllowsMultipleEnabledChildren && state == 1;
    for (qsizetype index = 0; index < rows.size(); ++index) {
        if (onlyFirst && index > 0)
            break;
        rows[index]->setEnabled(state);
    }
}

QString KXMatchingPlaceholder::description() const
{
    const KPObjectRef represented = kpObjectFromValue(representedObject());
    const KPObjectRef matched = kpObjectFromValue(matchedObject());
    return QStringLiteral("%1:%2 represented %3:%4, matched %5")
        .arg(className(), QString::asprintf("%p", static_cast<const void*>(this)),
             represented ? represented->className() : QStringLiteral("(null)"),
             QString::asprintf("%p", static_cast<const void*>(represented.get())),
             matched ? matched->description() : matchedObject().toString());
}

QVariant KXMatchingPlaceholder::valueForKey(const QString& key) const
{
    if (key == QLatin1String("resourceOwner"))
        return representedObject();
    if (key == QLatin1String("matchedObject"))
        return matchedObject();
    if (key == QLatin1String("isDuplicate"))
        return mIsDuplicate;
    if (key == QLatin1String("warnDuplicates"))
        return mWarnDuplicates;
    if (key == QLatin1String("allowsMultipleEnabledChildren"))
        return mAllowsMultipleEnabledChildren;
    if (key == QLatin1String("isCheckBoxEnabled") || key == QLatin1String("showsCheckBox"))
        return isCheckBoxEnabled();
    if (key == matchingIndicatorKey)
        return matchingIndicator();
    if (key == textColorKey) {
        const QColor color = textColor();
        return color.isValid() ? QVariant(color) : QVariant();
    }
    if (key == enabledSortOrderKey) {
        const qint32 state = enabled();
        return state == -1 ? 2 : state;
    }
    if (key == kKXEnabledKey)
        return enabled();
    if (key == QLatin1String("matchedObjectName")) {
        const KPObjectRef matched = kpObjectFromValue(matchedObject());
        return matched ? matched->valueForKey(QStringLiteral("displayName")) : QVariant();
    }
    return XBPlaceholder::valueForKey(key);
}

QStringList KXMatchingPlaceholder::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == matchingIndicatorKey)
        return {QStringLiteral("isLeaf"), QStringLiteral("matchedObject"), QStringLiteral("children")};
    if (key == textColorKey)
        return {QStringLiteral("isDuplicate")};
    if (key == enabledSortOrderKey)
        return {kKXEnabledKey};
    if (key == QLatin1String("isCheckBoxEnabled") || key == QLatin1String("showsCheckBox"))
        return {QStringLiteral("isSelectable")};
    return XBPlaceholder::keyPathsForValuesAffectingValueForKey(key);
}

QVariant KXCompoundMatchingPlaceholder::multipleValuesMarker()
{
    return kKXMultipleValuesMarker;
}

bool KXCompoundMatchingPlaceholder::isMultipleValuesMarker(const QVariant& value)
{
    // The type is checked before the text, so a value of another type that merely converts to the
    // same string is not taken for the marker.
    return value.typeId() == QMetaType::QString && value.toString() == kKXMultipleValuesMarker;
}

qint32 KXCompoundMatchingPlaceholder::enabled() const
{
    bool anyOn = false;
    bool allOn = true;
    for (const XBPlaceholderRef& child : children()) {
        const qint32 state = child->enabled();
        if (state == -1)
            return -1;
        anyOn = anyOn || state == 1;
        allOn = allOn && state == 1;
    }
    // Tested before allOn, which is still true without children, so an empty row is off. Children
    // 1 and 0 give anyOn true and allOn false, hence -1; children 1 and 1 give 1.
    if (!anyOn)
        return 0;
    return allOn ? 1 : -1;
}

QVariant KXCompoundMatchingPlaceholder::matchedObject() const
{
    // The result is valid even with nothing stored, so a compound row counts as matched wherever
    // validity is the test.
    const QVariant stored = storedMatchedObject();
    return stored.isValid() ? stored : multipleValuesMarker();
}
