/*
 * Implements the tree rows of the import wizards: each row wraps one represented object, owns its
 * child rows and points back weakly to its parent. A file row answers most file details from the
 * represented file and falls back to values stored on the row; a clip row adds clip details and a
 * size summed over some of its children. Setters store under the row's mutex and announce the
 * change by key, and valueForKey exposes the same values by name. The mutex is not recursive, so
 * code that needs another locking accessor calls it before locking or after its locked block has
 * ended.
 */
#include "mediafiles/XBPlaceholder.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPValue.h"
#include "extensions/foundation/KUNumberExtensions.h"
#include "utilities/text/KUStringFileSize.h"
#include "mediafiles/XBClip.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBSidecarHeaderInfo.h"

#include <QHash>
#include <QSet>
#include <functional>

namespace {
// These two names serve both the change announcements and the lookups in valueForKey, so observers
// and readers agree on the key only while both use the same constant.
const QString kXBChildrenKey = QStringLiteral("children");
const QString kXBRepresentedObjectKey = QStringLiteral("representedObject");
} // namespace

XBPlaceholder::XBPlaceholder() = default;
XBPlaceholder::~XBPlaceholder() = default;

qsizetype XBPlaceholder::countOfChildren() const
{
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    return mChildren.size();
}

XBPlaceholderRef XBPlaceholder::objectInChildrenAtIndex(qsizetype index) const
{
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    // An index outside the list gives null instead of failing, and the remove and replace methods
    // rely on this as their bounds check.
    return index >= 0 && index < mChildren.size() ? mChildren.at(index) : nullptr;
}

QList<XBPlaceholderRef> XBPlaceholder::getChildren(qsizetype location, qsizetype length) const
{
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    // QList::mid clamps the range: with 3 children, location 1 and length 5 give the last 2, and a
    // location past the end gives an empty list.
    return mChildren.mid(location, length);
}

// Takes the child's own mutex, not that of the parent calling it. Passing null empties the weak
// pointer. Nothing is announced here, so observers learn of a move only through the parent's
// "children" change.
void XBPlaceholder::setParent(const XBPlaceholderRef& parent)
{
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    mParent = parent;
}

void XBPlaceholder::insertObjectInChildrenAtIndex(const XBPlaceholderRef& child, qsizetype index)
{
    // An index equal to the count is allowed and appends; a null child or an index beyond that
    // returns with nothing changed or announced. The count is read before the mutex is taken
    // below, because countOfChildren locks it too.
    if (!child || index < 0 || index > countOfChildren())
        return;
    // shared_from_this needs this row to be owned by a shared_ptr already, so children can't be
    // added from a constructor or to a row on the stack. The parent is set before the
    // announcement, so an observer that looks at the new child finds its parent in place.
    child->setParent(std::static_pointer_cast<XBPlaceholder>(shared_from_this()));
    willChange(KPKeyValueChangeKind::Insertion, {index}, kXBChildrenKey);
    {
        // The lock covers just the list change. Were it still held at didChange, an observer that
        // reads children() on the same thread would lock the mutex a second time.
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);
        mChildren.insert(index, child);
    }
    didChange(KPKeyValueChangeKind::Insertion, {index}, kXBChildrenKey);
}

void XBPlaceholder::removeObjectFromChildrenAtIndex(qsizetype index)
{
    // This local reference keeps the child alive until the method returns, even when the list held
    // the last other one, and a null result stands for an index out of range.
    const XBPlaceholderRef child = objectInChildrenAtIndex(index);
    if (!child)
        return;
    child->setParent(nullptr);
    willChange(KPKeyValueChangeKind::Removal, {index}, kXBChildrenKey);
    {
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);
        mChildren.removeAt(index);
    }
    didChange(KPKeyValueChangeKind::Removal, {index}, kXBChildrenKey);
}

void XBPlaceholder::replaceObjectInChildrenAtIndex(qsizetype index, const XBPlaceholderRef& child)
{
    const XBPlaceholderRef old = objectInChildrenAtIndex(index);
    if (!old || !child)
        return;
    // The old child is released before the new one is adopted. When both are the same row, this
    // order leaves it with this row as its parent; the reverse order would leave it with none.
    old->setParent(nullptr);
    child->setParent(std::static_pointer_cast<XBPlaceholder>(shared_from_this()));
    willChange(KPKeyValueChangeKind::Replacement, {index}, kXBChildrenKey);
    {
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);
        mChildren.replace(index, child);
    }
    didChange(KPKeyValueChangeKind::Replacement, {index}, kXBChildrenKey);
}

void XBPlaceholder::addObjectToChildren(const XBPlaceholderRef& child)
{
    // The count is the one index past the last child, which the insert accepts as an append. A
    // null child is dropped there as well.
    insertObjectInChildrenAtIndex(child, countOfChildren());
}

void XBPlaceholder::removeObjectFromChildren(const XBPlaceholderRef& child)
{
    qsizetype index = -1;
    {
        // The search has its own locked block, since the removal below locks the same mutex again.
        // If a row is in the list twice, indexOf finds the first entry and just that one goes.
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);
        index = mChildren.indexOf(child);
    }
    if (index >= 0)
        removeObjectFromChildrenAtIndex(index);
}

QString XBPlaceholder::description() const
{
    // Works on a copy of the list, so the mutex is free while the child values are built and
    // formatted. A row without children prints only the base description.
    const QList<XBPlaceholderRef> list = children();
    QString out = KPObject::description();
    if (!list.isEmpty()) {
        QVariantList values;
        for (const XBPlaceholderRef& child : list)
            values.append(kpObjectValue(child));
        out += kpFormat("\n children %@", values);
    }
    return out;
}

QVariant XBPlaceholder::representedObject() const
{
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    return mRepresentedObject;
}

// Stores without announcing anything. The placeholderWithRepresentedObject factory uses it to fill
// a row that has just been made, while setRepresentedObject wraps it in a change announcement.
void XBPlaceholder::setPrimitiveRepresentedObject(const QVariant& object)
{
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    mRepresentedObject = object;
}

void XBPlaceholder::setRepresentedObject(const QVariant& object)
{
    // The store is passed as a lambda that takes the mutex itself, so the lock lasts only for the
    // assignment and not for the rest of changeValueForKey. The other setters follow the same
    // pattern.
    changeValueForKey(kXBRepresentedObjectKey, [&] { setPrimitiveRepresentedObject(object); });
}

qint32 XBPlaceholder::enabled() const
{
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    return mEnabled;
}

void XBPlaceholder::setEnabled(qint32 enabled)
{
    changeValueForKey(QStringLiteral("enabled"), [&] {
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);
        mEnabled = enabled;
    });
}

bool XBPlaceholder::isSelectable() const
{
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    return mIsSelectable;
}

void XBPlaceholder::setIsSelectable(bool selectable)
{
    changeValueForKey(QStringLiteral("isSelectable"), [&] {
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);
        mIsSelectable = selectable;
    });
}

QList<XBPlaceholderRef> XBPlaceholder::children() const
{
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    return mChildren;
}

// Replaces the whole list under a single "children" change, unlike the insert, remove and replace
// methods, which announce the index they touch.
void XBPlaceholder::setChildren(const QList<XBPlaceholderRef>& children)
{
    // Old parents are cleared before new ones are set, so a row in both lists keeps a parent.
    // Going from A, B to B, C leaves A without one, while B is cleared and then set again along
    // with C. In the other order B would end up with none.
    for (const XBPlaceholderRef& old : this->children())
        old->setParent(nullptr);
    const auto self = std::static_pointer_cast<XBPlaceholder>(shared_from_this());
    for (const XBPlaceholderRef& child : children)
        if (child)
            child->setParent(self);
    changeValueForKey(kXBChildrenKey, [&] {
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);
        mChildren = children;
    });
}

XBPlaceholderRef XBPlaceholder::parent() const
{
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    // The link is weak because the parent already owns its children through shared pointers, and a
    // strong link back would keep both alive for good. Null comes back for a root row and for one
    // whose parent is gone. The static cast holds because setParent takes only XBPlaceholder rows.
    return std::static_pointer_cast<XBPlaceholder>(mParent.lock());
}

bool XBPlaceholder::isLeaf() const
{
    return countOfChildren() == 0;
}

QVariant XBPlaceholder::valueForKey(const QString& key) const
{
    // Each child is wrapped as a value in a new list, so the caller gets a snapshot: changing the
    // returned list does not change the row.
    if (key == kXBChildrenKey) {
        QVariantList values;
        for (const XBPlaceholderRef& child : children())
            values.append(kpObjectValue(child));
        return values;
    }
    if (key == QLatin1String("isLeaf"))
        return isLeaf();
    if (key == kXBRepresentedObjectKey)
        return representedObject();
    if (key == QLatin1String("enabled"))
        return enabled();
    if (key == QLatin1String("isSelectable"))
        return isSelectable();
    if (key == QLatin1String("parent"))
        return kpObjectValue(parent());
    // Rows that show their check box by their selectability answer nothing.
    if (key == QLatin1String("showsCheckBox"))
        return {};
    return KPObject::valueForKey(key);
}

// Goes through the public setters, so a write by key is announced like a direct one, and "enabled"
// reaches a subclass's override. A value that QVariant can't convert arrives as 0 or false. Other
// keys, "children" among them, are left to KPObject.
void XBPlaceholder::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == kXBRepresentedObjectKey)
        setRepresentedObject(value);
    else if (key == QLatin1String("enabled"))
        setEnabled(value.toInt());
    else if (key == QLatin1String("isSelectable"))
        setIsSelectable(value.toBool());
    else
        KPObject::setValueForKey(value, key);
}

QStringList XBPlaceholder::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // No setter here announces "isLeaf" itself; observers of it depend on this list. A new input
    // to isLeaf() has to be added here too.
    if (key == QLatin1String("isLeaf"))
        return {kXBChildrenKey, kXBRepresentedObjectKey};
    return KPObject::keyPathsForValuesAffectingValueForKey(key);
}

// The members' default values stand for "not set": null dates and strings, and invalid variants.
// ownStoredValue returns the same defaults when the struct has not been made.
struct XBFilePlaceholder::StoredValues
{
    QDateTime creationDate;
    QDateTime modificationDate;
    QString humanReadableFileSize;
    QString humanReadableDuration;
    QVariant fileSize;
    QVariant icon;
};

// The constructor and destructor are defined after StoredValues because the unique_ptr to it needs
// the complete type to delete it. Defaulting them in the header, where the struct is only
// declared, would not compile.
XBFilePlaceholder::XBFilePlaceholder() = default;
XBFilePlaceholder::~XBFilePlaceholder() = default;

// The member pointer picks the field, so one template serves every stored value. Reading never
// creates the struct: without one, the result is a default T.
template <typename T> T XBFilePlaceholder::ownStoredValue(T StoredValues::*value) const
{
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    return mStored ? (*mStored).*value : T();
}

template <typename T>
void XBFilePlaceholder::setOwnStoredValue(const QString& key, T StoredValues::*value, const T& newValue)
{
    // The struct is made inside the same lock as the write, so two threads that set their first
    // values at once share one struct instead of one replacing the other's.
    changeValueForKey(key, [&] {
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);
        if (!mStored)
            mStored = std::make_unique<StoredValues>();
        (*mStored).*value = newValue;
    });
}

std::shared_ptr<XBFile> XBFilePlaceholder::file() const
{
    // Built from the represented object on each call, with no copy kept, so it follows
    // setRepresentedObject at once. It takes the mutex inside, so callers must not hold it.
    return kpObjectFromValue<XBFile>(representedObject());
}

void XBFilePlaceholder::setFile(const std::shared_ptr<XBFile>& file)
{
    // Observers see this as a change of "representedObject"; no separate change is announced for
    // "file" or for the values read from it.
    setRepresentedObject(kpObjectValue(file));
}

// Defines a getter that prefers the represented file and a setter that writes the row's own
// member. While a file is represented, a set value is kept but not returned; it shows once there
// is no file. The fileGetter argument is an expression that must call the file "f", the name
// declared in the getter. The key is the getter's name turned into text, so renaming a getter also
// changes what observers must listen for.
#define XB_FILE_PLACEHOLDER_FIELD(Type, getter, setter, member, fileGetter)                                 \
    Type XBFilePlaceholder::getter() const                                                                  \
    {                                                                                                       \
        if (const auto f = file())                                                                          \
            return fileGetter;                                                                              \
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);                                                \
        return member;                                                                                      \
    }                                                                                                       \
    void XBFilePlaceholder::setter(const Type& value)                                                       \
    {                                                                                                       \
        changeValueForKey(QStringLiteral(#getter), [&] {                                                    \
            std::lock_guard<std::mutex> lock(mPlaceholderMutex);                                            \
            member = value;                                                                                 \
        });                                                                                                 \
    }

// The same for a value kept among the row's stored values (none until one is set), and such a
// value that no represented file answers.
#define XB_FILE_PLACEHOLDER_STORED_VALUE(Type, getter, setter, member, fileGetter)                                          \
    Type XBFilePlaceholder::getter() const                                                                                  \
    {                                                                                                                       \
        if (const auto f = file())                                                                                          \
            return fileGetter;                                                                                              \
        return ownStoredValue(&StoredValues::member);                                                                       \
    }                                                                                                                       \
    void XBFilePlaceholder::setter(const Type& value)                                                                       \
    {                                                                                                                       \
        setOwnStoredValue(QStringLiteral(#getter), &StoredValues::member, value);                                           \
    }
// Takes the key as its own argument because it may differ from the getter's name: storedIcon is
// announced as "icon".
#define XB_FILE_PLACEHOLDER_OWN_VALUE(Type, getter, setter, key, member)                                                    \
    Type XBFilePlaceholder::getter() const                                                                                  \
    {                                                                                                                       \
        return ownStoredValue(&StoredValues::member);                                                                       \
    }                                                                                                                       \
    void XBFilePlaceholder::setter(const Type& value)                                                                       \
    {                                                                                                                       \
        setOwnStoredValue(QStringLiteral(key), &StoredValues::member, value);                                               \
    }

// Shorthand for types passed by const reference. It can name the next macro before that one is
// defined, since a macro is expanded only where it is used.
#define XB_PLACEHOLDER_STORED_FIELD(Class, Type, getter, setter, member)                                    \
    XB_PLACEHOLDER_STORED_FIELD_BY(Class, Type, const Type&, getter, setter, member)
// Defines a plain locked getter and an announcing setter that never look at the represented
// object. Param is the setter's parameter type and has to match the header: the float, bool and
// quint32 fields are passed by value.
#define XB_PLACEHOLDER_STORED_FIELD_BY(Class, Type, Param, getter, setter, member)                                    \
    Type Class::getter() const                                                                              \
    {                                                                                                       \
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);                                                \
        return member;                                                                                      \
    }                                                                                                       \
    void Class::setter(Param value)                                                                         \
    {                                                                                                       \
        changeValueForKey(QStringLiteral(#getter), [&] {                                                    \
            std::lock_guard<std::mutex> lock(mPlaceholderMutex);                                            \
            member = value;                                                                                 \
        });                                                                                                 \
    }

// The accessors are generated here, so a search for a definition such as
// XBFilePlaceholder::setPath finds only these lines. The fileSize and humanReadableFileSize pairs
// serve plain file rows; XBClipPlaceholder overrides all four and keeps its sizes in members of
// its own.
XB_FILE_PLACEHOLDER_FIELD(QString, path, setPath, mPath, f->path())
XB_FILE_PLACEHOLDER_STORED_VALUE(QDateTime, creationDate, setCreationDate, creationDate, f->creationDate())
XB_FILE_PLACEHOLDER_STORED_VALUE(QDateTime, modificationDate, setModificationDate, modificationDate, f->modificationDate())
XB_FILE_PLACEHOLDER_STORED_VALUE(QVariant, fileSize, setFileSize, fileSize, f->fileSize())
XB_FILE_PLACEHOLDER_STORED_VALUE(QString, humanReadableFileSize, setHumanReadableFileSize, humanReadableFileSize,
                                 f->humanReadableFileSize())
XB_PLACEHOLDER_STORED_FIELD(XBFilePlaceholder, QString, inputDeviceIdentifier, setInputDeviceIdentifier,
                            mInputDeviceIdentifier)
XB_PLACEHOLDER_STORED_FIELD(XBFilePlaceholder, QString, folderPath, setFolderPath, mFolderPath)
XB_PLACEHOLDER_STORED_FIELD(XBFilePlaceholder, QString, relativePath, setRelativePath, mRelativePath)
XB_PLACEHOLDER_STORED_FIELD_BY(XBFilePlaceholder, float, float, duplicateProbability, setDuplicateProbability,
                            mDuplicateProbability)
XB_PLACEHOLDER_STORED_FIELD_BY(XBFilePlaceholder, float, float, alreadyOffloadedProbability, setAlreadyOffloadedProbability,
                            mAlreadyOffloadedProbability)
XB_PLACEHOLDER_STORED_FIELD_BY(XBClipPlaceholder, bool, bool, isSequence, setIsSequence, mIsSequence)
XB_PLACEHOLDER_STORED_FIELD_BY(XBClipPlaceholder, quint32, quint32, fileCount, setFileCount, mFileCount)
XB_PLACEHOLDER_STORED_FIELD(XBClipPlaceholder, QSet<QString>, impliedSidecarFilePaths, setImpliedSidecarFilePaths,
                            mImpliedSidecarFilePaths)
XB_PLACEHOLDER_STORED_FIELD(XBClipPlaceholder, QVariant, frameCount, setFrameCount, mFrameCount)
XB_PLACEHOLDER_STORED_FIELD(XBClipPlaceholder, QString, codecName, setCodecName, mCodecName)

XB_FILE_PLACEHOLDER_OWN_VALUE(QString, humanReadableDuration, setHumanReadableDuration, "humanReadableDuration",
                              humanReadableDuration)
XB_FILE_PLACEHOLDER_OWN_VALUE(QVariant, storedIcon, setStoredIcon, "icon", icon)

#undef XB_FILE_PLACEHOLDER_FIELD
#undef XB_FILE_PLACEHOLDER_STORED_VALUE
#undef XB_FILE_PLACEHOLDER_OWN_VALUE
#undef XB_PLACEHOLDER_STORED_FIELD
#undef XB_PLACEHOLDER_STORED_FIELD_BY

QStringList XBFilePlaceholder::inputDeviceIdentifiers() const
{
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    // The result has at least one entry: without a list it holds the single identifier, even when
    // that one is empty.
    return mInputDeviceIdentifiers.isEmpty() ? QStringList{mInputDeviceIdentifier} : mInputDeviceIdentifiers;
}

void XBFilePlaceholder::setInputDeviceIdentifiers(const QStringList& identifiers)
{
    changeValueForKey(QStringLiteral("inputDeviceIdentifiers"), [&] {
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);
        mInputDeviceIdentifiers = identifiers;
    });
    // Runs after the list's change is complete and outside its lock, as this setter locks and
    // announces on its own. With identifiers A and B, inputDeviceIdentifier() becomes A while the
    // row still belongs to B as well. An empty list gives value(0) as a null string, which clears
    // the single identifier.
    setInputDeviceIdentifier(identifiers.value(0));
}

bool XBFilePlaceholder::belongsToInputDevice(const QString& identifier) const
{
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    // Follows the same rule as inputDeviceIdentifiers: a filled list decides alone, and the single
    // identifier counts only without one. Calling setInputDeviceIdentifier on a row with a list
    // therefore doesn't change the answer here.
    return mInputDeviceIdentifiers.isEmpty() ? mInputDeviceIdentifier == identifier
                                             : mInputDeviceIdentifiers.contains(identifier);
}

QString XBFilePlaceholder::description() const
{
    return XBPlaceholder::description()
           + kpFormat(" path: %@, inputDeviceIdentifier: %@", path(), inputDeviceIdentifier());
}

std::shared_ptr<XBClip> XBClipPlaceholder::clip() const
{
    // Reads the same represented object as file(), but as a clip; a null result makes fps() and
    // duration() fall back to the row's stored values.
    return kpObjectFromValue<XBClip>(representedObject());
}

QVariant XBClipPlaceholder::fps() const
{
    if (const auto c = clip())
        return c->fps();
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    return mFps;
}

void XBClipPlaceholder::setFps(const QVariant& fps)
{
    changeValueForKey(QStringLiteral("fps"), [&] {
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);
        mFps = fps;
    });
}

// Overrides the file row's empty duration. The "duration" entry in the file row's key table calls
// this virtually, which is why the clip row's valueForKey has no case for that key.
QVariant XBClipPlaceholder::duration() const
{
    if (const auto c = clip())
        return c->duration();
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    return mDuration;
}

void XBClipPlaceholder::setDuration(const QVariant& duration)
{
    changeValueForKey(QStringLiteral("duration"), [&] {
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);
        mDuration = duration;
    });
}

// Returns the kept size if there is one, otherwise adds up the represented file and the companion
// sidecars and keeps the sum. Children added or removed after that don't change the result until
// the size is set again. The sum is kept without an announcement, since reading is not a change.
QVariant XBClipPlaceholder::fileSize() const
{
    {
        // An invalid variant means "not computed yet". The block ends before the sum starts,
        // because file() and children() lock the same mutex.
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);
        if (mClipFileSize.isValid())
            return mClipFileSize;
    }
    const auto represented = file();
    quint64 total = represented ? KUNumberExtensions::byteCountValue(represented->fileSize()) : 0;
    // A child counts only if it is a file row, its file is a sidecar, the sidecar's header info
    // has the expected type and it is marked as a clip companion; failing any of these skips it.
    // With a 1000-byte file, a 20-byte companion and another sidecar of 5 bytes, the total is
    // 1020.
    for (const XBPlaceholderRef& child : children()) {
        const auto filePlaceholder = std::dynamic_pointer_cast<XBFilePlaceholder>(child);
        const auto sidecar = filePlaceholder ? std::dynamic_pointer_cast<XBSidecarFile>(filePlaceholder->file()) : nullptr;
        const auto info = sidecar ? std::dynamic_pointer_cast<XBSidecarHeaderInfo>(sidecar->headerInfo()) : nullptr;
        if (info && info->isClipCompanionSidecar())
            total += KUNumberExtensions::byteCountValue(filePlaceholder->fileSize());
    }
    const QVariant size = KUNumberExtensions::numberWithByteCount(total);
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    mClipFileSize = size;
    return size;
}

void XBClipPlaceholder::setFileSize(const QVariant& size)
{
    changeValueForKey(QStringLiteral("fileSize"), [&] {
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);
        // Replaces a computed sum as well as an earlier set value. Setting an invalid variant
        // makes the next fileSize() add up the children afresh.
        mClipFileSize = size;
    });
}

// Formats the result of fileSize(), so the text covers the companion sidecars too, and the first
// call may also compute and keep the size.
QString XBClipPlaceholder::humanReadableFileSize() const
{
    {
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);
        // Tests for null and not for empty: an empty but non-null string counts as set and is
        // returned, while a null one leads to a new text being formatted.
        if (!mClipHumanReadableFileSize.isNull())
            return mClipHumanReadableFileSize;
    }
    const QString text =
        KUStringFileSize::humanReadableFileSizeStringFromByteCount(KUNumberExtensions::byteCountValue(fileSize()));
    std::lock_guard<std::mutex> lock(mPlaceholderMutex);
    mClipHumanReadableFileSize = text;
    return text;
}

void XBClipPlaceholder::setHumanReadableFileSize(const QString& text)
{
    changeValueForKey(QStringLiteral("humanReadableFileSize"), [&] {
        std::lock_guard<std::mutex> lock(mPlaceholderMutex);
        mClipHumanReadableFileSize = text;
    });
}

QVariant XBFilePlaceholder::valueForKey(const QString& key) const
{
    // Built once, on the first call, and shared by all rows, so the functions capture nothing and
    // get the row as an argument. They call its methods virtually, which gives a clip row its own
    // fileSize, humanReadableFileSize and duration. The two probabilities are widened so that
    // readers get a double.
    static const QHash<QString, std::function<QVariant(const XBFilePlaceholder&)>> getters{
        {QStringLiteral("path"), [](const XBFilePlaceholder& row) { return QVariant(row.path()); }},
        {QStringLiteral("absolutePath"), [](const XBFilePlaceholder& row) { return QVariant(row.path()); }},
        {QStringLiteral("relativePath"), [](const XBFilePlaceholder& row) { return QVariant(row.relativePath()); }},
        {QStringLiteral("folderPath"), [](const XBFilePlaceholder& row) { return QVariant(row.folderPath()); }},
        {QStringLiteral("inputDeviceIdentifier"),
         [](const XBFilePlaceholder& row) { return QVariant(row.inputDeviceIdentifier()); }},
        {QStringLiteral("inputDeviceIdentifiers"),
         [](const XBFilePlaceholder& row) { return QVariant(row.inputDeviceIdentifiers()); }},
        {QStringLiteral("creationDate"), [](const XBFilePlaceholder& row) { return QVariant(row.creationDate()); }},
        {QStringLiteral("modificationDate"), [](const XBFilePlaceholder& row) { return QVariant(row.modificationDate()); }},
        {QStringLiteral("fileSize"), [](const XBFilePlaceholder& row) { return row.fileSize(); }},
        {QStringLiteral("humanReadableFileSize"),
         [](const XBFilePlaceholder& row) { return QVariant(row.humanReadableFileSize()); }},
        {QStringLiteral("humanReadableDuration"),
         [](const XBFilePlaceholder& row) { return QVariant(row.humanReadableDuration()); }},
        {QStringLiteral("duration"), [](const XBFilePlaceholder& row) { return row.duration(); }},
        {QStringLiteral("duplicateProbability"),
         [](const XBFilePlaceholder& row) { return QVariant(double(row.duplicateProbability())); }},
        {QStringLiteral("alreadyOffloadedProbability"),
         [](const XBFilePlaceholder& row) { return QVariant(double(row.alreadyOffloadedProbability())); }},
        {QStringLiteral("file"), [](const XBFilePlaceholder& row) { return kpObjectValue(row.file()); }},
    };
    // A clip row's own values: a plain file row has none.
    static const QSet<QString> clipKeys{QStringLiteral("fps"),       QStringLiteral("frameCount"),
                                        QStringLiteral("codecName"), QStringLiteral("isSequence"),
                                        QStringLiteral("fileCount"), QStringLiteral("clip")};
    if (const auto getter = getters.constFind(key); getter != getters.cend())
        return (*getter)(*this);
    // Answers empty for a plain file row instead of passing the key on to the base class, so
    // columns shared with clip rows can ask any row for these keys.
    if (clipKeys.contains(key))
        return {};
    return XBPlaceholder::valueForKey(key);
}

// The clip keys must be handled before the call to the base, which answers empty for them. A new
// key of this kind needs a case here and an entry in clipKeys, so that plain file rows answer it
// with nothing.
QVariant XBClipPlaceholder::valueForKey(const QString& key) const
{
    if (key == QLatin1String("fps"))
        return fps();
    if (key == QLatin1String("frameCount"))
        return frameCount();
    if (key == QLatin1String("codecName"))
        return codecName();
    if (key == QLatin1String("isSequence"))
        return isSequence();
    if (key == QLatin1String("fileCount"))
        return fileCount();
    if (key == QLatin1String("clip"))
        return kpObjectValue(clip());
    return XBFilePlaceholder::valueForKey(key);
}
