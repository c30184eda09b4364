/*
 * Keeps one volume's destination paths in a list and the choice among them as a single index, from
 * which the chosen path is looked up when asked for. Changes to the list or the index are wrapped
 * in will-change and did-change calls, so bound views can follow them. Selecting by path is turned
 * into selecting by index, and the path key is declared dependent on the index key, so one
 * announcement serves both. The volume is observed from construction to destruction, and its
 * offline state decides whether the row can be selected.
 */
#include "app/wizards/KXVolumePlaceholder.h"

#include "model/KXDestinationPath.h"
#include "model/KXVolume.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"

namespace {
// Registration, removal and the dispatch in observeValueForKeyPath share this one key; they must
// stay in step, or notifications would go astray.
const QString kKXVolumeIsOfflineKey = QStringLiteral("isOffline");
} // namespace

KXVolumePlaceholder::KXVolumePlaceholder(const KXVolumeRef& volume, const QString& name, const QString& diskUUID,
                                         const QIcon& icon, quint64 clipCount)
    : mVolume(volume), mName(name), mIcon(icon), mClipCount(clipCount), mDiskUUID(diskUUID)
{
    setPrimitiveRepresentedObject(kpObjectValue(volume));
    if (mVolume)
        mVolume->addObserver(this, kKXVolumeIsOfflineKey);
    // The state at construction is applied directly, and there are no paths yet that would need
    // disabling. A null volume, or one whose offline state is unknown, counts as online and leaves
    // the row selectable.
    if (mVolume && mVolume->isOffline().value_or(false)) {
        setIsSelectable(false);
        setEnabled(0);
    } else {
        setIsSelectable(true);
    }
}

KXVolumePlaceholder::~KXVolumePlaceholder()
{
    // Pairs with the registration in the constructor; without it the volume would keep notifying a
    // destroyed row.
    if (mVolume)
        mVolume->removeObserver(this, kKXVolumeIsOfflineKey);
}

KXVolumeRef KXVolumePlaceholder::volume() const
{
    return mVolume;
}

void KXVolumePlaceholder::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change)
{
    // Both the key and the sender must match, so notifications from other objects still reach the
    // base class.
    if (keyPath == kKXVolumeIsOfflineKey && object == mVolume.get()) {
        followOfflineState();
        return;
    }
    XBPlaceholder::observeValueForKeyPath(keyPath, object, change);
}

void KXVolumePlaceholder::followOfflineState()
{
    // Runs only from the volume's own notification, hence no null check. Going offline also
    // unmarks the row and disables every path it holds at that moment.
    if (mVolume->isOffline().value_or(false)) {
        setIsSelectable(false);
        setEnabled(0);
        for (const KXDestinationPathRef& path : mDestinationPaths)
            path->setEnabled(false);
    } else {
        // Online again: the operator marks the row when wanted.
        setIsSelectable(true);
    }
}

void KXVolumePlaceholder::announceSelection(std::function<void()> change)
{
    // Each of the two keys depends on the other: one announcement covers both.
    changeValueForKey(selectedDestinationPathIndexKey, change);
}

void KXVolumePlaceholder::addDestinationPath(const KXDestinationPathRef& path)
{
    if (path)
        addObjectToDestinationPaths(path);
}

void KXVolumePlaceholder::removeDestinationPath(const KXDestinationPathRef& path)
{
    if (!path)
        return;
    const qsizetype index = mDestinationPaths.indexOf(path);
    if (index >= 0)
        removeObjectFromDestinationPathsAtIndex(index);
}

KXDestinationPathRef KXVolumePlaceholder::selectedDestinationPath() const
{
    return objectInDestinationPathsAtIndex(qsizetype(mSelectedDestinationPathIndex));
}

void KXVolumePlaceholder::setSelectedDestinationPath(const KXDestinationPathRef& path)
{
    // Null is treated like an unknown path and raises, so this setter cannot clear the choice.
    // With paths A, B, passing B gives index 1.
    const qsizetype index = path ? mDestinationPaths.indexOf(path) : -1;
    if (index < 0)
        KPException::raise(KPInvalidArgumentException,
                           QStringLiteral("Selected destination path %1 not contained by destination paths")
                               .arg(path ? path->description() : QStringLiteral("(null)")));
    setSelectedDestinationPathIndex(quint64(index));
}

void KXVolumePlaceholder::setSelectedDestinationPathIndex(quint64 index)
{
    // An unchanged index causes no notification, and one past the end is dropped silently, unlike
    // an unknown path above. With three paths, 0 to 2 are accepted and 3 is ignored.
    if (index == mSelectedDestinationPathIndex || index >= quint64(mDestinationPaths.size()))
        return;
    announceSelection([&] { mSelectedDestinationPathIndex = index; });
}

KXDestinationPathRef KXVolumePlaceholder::objectInDestinationPathsAtIndex(qsizetype index) const
{
    // The range check also covers an empty list, where the selected index rests at 0 and the
    // chosen path is therefore null.
    return index >= 0 && index < mDestinationPaths.size() ? mDestinationPaths[index] : nullptr;
}

void KXVolumePlaceholder::addObjectToDestinationPaths(const KXDestinationPathRef& path)
{
    insertObjectInDestinationPathsAtIndex(path, mDestinationPaths.size());
}

void KXVolumePlaceholder::insertObjectInDestinationPathsAtIndex(const KXDestinationPathRef& path, qsizetype index)
{
    // An index equal to the size is allowed and appends; addObjectToDestinationPaths relies on
    // that.
    if (!path || index < 0 || index > mDestinationPaths.size())
        return;
    willChange(KPKeyValueChangeKind::Insertion, {index}, destinationPathsKey);
    mDestinationPaths.insert(index, path);
    didChange(KPKeyValueChangeKind::Insertion, {index}, destinationPathsKey);
}

void KXVolumePlaceholder::removeObjectFromDestinationPathsAtIndex(qsizetype index)
{
    if (index < 0 || index >= mDestinationPaths.size())
        return;
    const quint64 selected = mSelectedDestinationPathIndex;
    // Equality counts too: removing the selected first path leaves the index at 0, but another
    // path, or none, now stands behind it, so observers must still be told.
    const bool selectionMoves = selected >= quint64(index);
    if (selectionMoves)
        willChangeValueForKey(selectedDestinationPathIndexKey);
    willChange(KPKeyValueChangeKind::Removal, {index}, destinationPathsKey);
    mDestinationPaths.removeAt(index);
    // Keeps the choice on the same path when an earlier one leaves. With A, B, C and C selected
    // (2), removing A gives 1, still C; removing C itself gives 0, so A. The index is corrected
    // before either did-change call, so observers notified there find list and index in agreement.
    if (selected > quint64(index))
        mSelectedDestinationPathIndex = selected - 1;
    else if (selected == quint64(index))
        mSelectedDestinationPathIndex = 0;
    didChange(KPKeyValueChangeKind::Removal, {index}, destinationPathsKey);
    if (selectionMoves)
        didChangeValueForKey(selectedDestinationPathIndexKey);
}

void KXVolumePlaceholder::removeObjectFromDestinationPaths(const KXDestinationPathRef& path)
{
    removeDestinationPath(path);
}

void KXVolumePlaceholder::replaceObjectInDestinationPathsAtIndex(qsizetype index, const KXDestinationPathRef& path)
{
    if (!path || index < 0 || index >= mDestinationPaths.size())
        return;
    // The index number stays the same, yet the path it denotes changes, so the selection is
    // announced as well when its own slot is replaced.
    const bool selected = quint64(index) == mSelectedDestinationPathIndex;
    if (selected)
        willChangeValueForKey(selectedDestinationPathIndexKey);
    willChange(KPKeyValueChangeKind::Replacement, {index}, destinationPathsKey);
    mDestinationPaths[index] = path;
    didChange(KPKeyValueChangeKind::Replacement, {index}, destinationPathsKey);
    if (selected)
        didChangeValueForKey(selectedDestinationPathIndexKey);
}

void KXVolumePlaceholder::setNilValueForKey(const QString& key)
{
    if (key == selectedDestinationPathIndexKey) {
        // The bound control lost its selection: announce the kept index so that it re-reads it.
        announceSelection([] {});
        return;
    }
    XBPlaceholder::setValueForKey(QVariant(), key);
}

QVariant KXVolumePlaceholder::valueForKey(const QString& key) const
{
    if (key == selectedDestinationPathIndexKey)
        return mSelectedDestinationPathIndex;
    if (key == selectedDestinationPathKey)
        return kpObjectValue(selectedDestinationPath());
    if (key == destinationPathsKey) {
        // The order of the list is kept, so a position in this array is also a valid
        // selectedDestinationPathIndex.
        QVariantList values;
        for (const KXDestinationPathRef& path : mDestinationPaths)
            values.append(kpObjectValue(path));
        return values;
    }
    if (key == QLatin1String("name"))
        return mName;
    if (key == QLatin1String("icon"))
        return QVariant::fromValue(mIcon);
    if (key == QLatin1String("clipCount"))
        return mClipCount;
    if (key == QLatin1String("diskUUID"))
        return mDiskUUID;
    if (key == QLatin1String("volume"))
        return kpObjectValue(mVolume);
    return XBPlaceholder::valueForKey(key);
}

void KXVolumePlaceholder::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == selectedDestinationPathIndexKey) {
        // Null is caught before the conversion, because toULongLong would turn it into 0 and
        // select the first path.
        if (value.isNull())
            setNilValueForKey(key);
        else
            setSelectedDestinationPathIndex(value.toULongLong());
    } else if (key == selectedDestinationPathKey) {
        // A value that yields no path raises in the setter and leaves the choice as it was.
        setSelectedDestinationPath(kpObjectFromValue<KXDestinationPath>(value));
    } else {
        // Name, icon, clip count, disk UUID and volume can be read by key above but have no branch
        // here; writes to them go to the base class.
        XBPlaceholder::setValueForKey(value, key);
    }
}

QStringList KXVolumePlaceholder::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // One direction only: the observing engine refuses keys that affect each other. Every
    // change of the path goes through the index, so both keys are announced either way.
    if (key == selectedDestinationPathKey)
        return {selectedDestinationPathIndexKey};
    return XBPlaceholder::keyPathsForValuesAffectingValueForKey(key);
}
