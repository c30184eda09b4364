/*
 * Holds typed data in memory and, for the one general instance, mirrors it to the system clipboard
 * as MIME data. On that instance, readers and writers first call syncFromClipboard() to take in
 * what another program copied; writers then change mContents and publish() the whole of it again.
 * mPublished remembers the clipboard object last seen, which is how a foreign change is told from
 * the pasteboard's own. Private instances skip both steps and work on mContents alone.
 */
#include "platform/ui/KPPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

const QString KPPasteboardTypeString = QStringLiteral("public.utf8-plain-text");
const QString KPPasteboardTypeFileNames = QStringLiteral("NSFilenamesPboardType");

namespace {

const QString kPlainTextMime = QStringLiteral("text/plain");
const QString kUriListMime = QStringLiteral("text/uri-list");
const QString kPrivateMimePrefix = QStringLiteral("application/x-korvane-");

QClipboard* systemClipboard()
{
    // A program with a plain QCoreApplication, or with none, has no clipboard; callers take null
    // as a sign to stay in memory.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

QByteArray uriListOfPaths(const QStringList& paths)
{
    QByteArray list;
    for (const QString& path : paths)
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    return list;
}

QStringList pathsOfUriList(const QByteArray& list)
{
    QStringList paths;
    for (const QByteArray& line : list.split('\n')) {
        // Splitting at LF leaves the CR on each line and an empty piece after the last one;
        // trimming and the test below remove both. Lines starting with # are comments in this
        // format.
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(trimmed);
        // URLs that name no local file are dropped, so the result can be shorter than the list.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

KPPasteboard& KPPasteboard::generalPasteboard()
{
    // Created on first use and never deleted, so it stays usable while other statics are destroyed
    // at exit. The mGeneral flag is what ties it to the clipboard.
    static KPPasteboard* general = [] {
        auto* pasteboard = new KPPasteboard;
        pasteboard->mGeneral = true;
        return pasteboard;
    }();
    return *general;
}

std::shared_ptr<KPPasteboard> KPPasteboard::pasteboardWithUniqueName()
{
    return std::make_shared<KPPasteboard>();
}

std::shared_ptr<KPPasteboard> KPPasteboard::pasteboardWithMimeData(const QMimeData* mimeData)
{
    auto pasteboard = std::make_shared<KPPasteboard>();
    pasteboard->importFrom(mimeData);
    return pasteboard;
}

QString KPPasteboard::mimeTypeForType(const QString& type)
{
    if (type == KPPasteboardTypeString)
        return kPlainTextMime;
    if (type == KPPasteboardTypeFileNames)
        return kUriListMime;
    static const QRegularExpression mime(QStringLiteral("^[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+$"));
    // A name that already starts with the private prefix is encoded once more, so that
    // typeForMimeType() gives back the full name and not just its tail.
    if (mime.match(type).hasMatch() && !type.startsWith(kPrivateMimePrefix))
        return type;
    return kPrivateMimePrefix + QString::fromLatin1(QUrl::toPercentEncoding(type));
}

QString KPPasteboard::typeForMimeType(const QString& mimeType)
{
    // Plain text may arrive with a parameter, as in "text/plain;charset=utf-8".
    if (mimeType == kPlainTextMime || mimeType.startsWith(kPlainTextMime + QLatin1Char(';')))
        return KPPasteboardTypeString;
    if (mimeType == kUriListMime)
        return KPPasteboardTypeFileNames;
    if (mimeType.startsWith(kPrivateMimePrefix))
        return QUrl::fromPercentEncoding(mimeType.mid(kPrivateMimePrefix.size()).toLatin1());
    return mimeType;
}

KPPasteboard::KPPasteboard() = default;
KPPasteboard::~KPPasteboard() = default;

void KPPasteboard::importFrom(const QMimeData* mimeData)
{
    // Data is copied, so the source need not outlive the call. The owner is cleared because the
    // contents now come from elsewhere; the change count is left to the caller.
    mContents.types.clear();
    mContents.data.clear();
    mContents.owner = nullptr;
    if (!mimeData)
        return;
    for (const QString& format : mimeData->formats()) {
        const QString type = typeForMimeType(format);
        // Two formats can map to one type, such as "text/plain" with and without a charset; the
        // first one wins.
        if (mContents.types.contains(type))
            continue;
        mContents.types << type;
        mContents.data.insert(type, type == KPPasteboardTypeString ? mimeData->text().toUtf8() : mimeData->data(format));
    }
}

// Another program (or another part of this one) may have replaced the clipboard since.
void KPPasteboard::syncFromClipboard() const
{
    if (!mGeneral)
        return;
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return;
    const QMimeData* current = clipboard->mimeData();
    // Compared by identity: the object seen last time means nothing new. Importing it again would
    // drop the owner and raise the count.
    if (current == mPublished)
        return;
    auto* self = const_cast<KPPasteboard*>(this);
    const qint64 count = mContents.changeCount;
    self->importFrom(current);
    mContents.changeCount = count + 1;
    mPublished = current;
}

void KPPasteboard::publish()
{
    if (!mGeneral)
        return;
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return;
    clipboard->setMimeData(makeMimeData());
    // Read back from the clipboard, since the next sync compares against what mimeData() answers.
    // The clipboard owns the object passed in above.
    mPublished = clipboard->mimeData();
}

qint64 KPPasteboard::declareTypes(const QStringList& types, const void* owner)
{
    // Synced first so that a foreign copy gets its own count: at 4, a copy elsewhere makes 5 and
    // this declaration answers 6.
    syncFromClipboard();
    mContents.types.clear();
    mContents.data.clear();
    for (const QString& type : types)
        if (!mContents.types.contains(type))
            mContents.types << type;
    mContents.owner = owner;
    ++mContents.changeCount;
    publish();
    return mContents.changeCount;
}

// Adding types does not raise the count itself; it moves only if the sync finds a foreign change.
qint64 KPPasteboard::addTypes(const QStringList& types, const void* owner)
{
    syncFromClipboard();
    for (const QString& type : types)
        if (!mContents.types.contains(type))
            mContents.types << type;
    if (owner)
        mContents.owner = owner;
    publish();
    return mContents.changeCount;
}

qint64 KPPasteboard::clearContents()
{
    return declareTypes({}, nullptr);
}

QStringList KPPasteboard::types() const
{
    syncFromClipboard();
    return mContents.types;
}

QString KPPasteboard::availableTypeFromArray(const QStringList& types) const
{
    syncFromClipboard();
    for (const QString& type : types)
        if (mContents.types.contains(type))
            return type;
    return QString();
}

qint64 KPPasteboard::changeCount() const
{
    syncFromClipboard();
    return mContents.changeCount;
}

const void* KPPasteboard::owner() const
{
    syncFromClipboard();
    return mContents.owner;
}

bool KPPasteboard::setData(const QByteArray& data, const QString& type)
{
    // If another program has copied since the declaration, the sync replaces the types, and the
    // data is refused unless that copy offers the type too.
    syncFromClipboard();
    if (!mContents.types.contains(type))
        return false;
    // An empty value is stored as non-null, because a null array from dataForType() means that the
    // type holds no data.
    mContents.data.insert(type, data.isNull() ? QByteArray("") : data);
    publish();
    return true;
}

QByteArray KPPasteboard::dataForType(const QString& type) const
{
    syncFromClipboard();
    return mContents.data.value(type);
}

bool KPPasteboard::setString(const QString& string, const QString& type)
{
    return setData(string.toUtf8(), type);
}

QString KPPasteboard::stringForType(const QString& type) const
{
    const QByteArray data = dataForType(type);
    return data.isNull() ? QString() : QString::fromUtf8(data);
}

bool KPPasteboard::setPropertyList(const QVariant& list, const QString& type)
{
    // A variant holding a single string converts to a list of one.
    const QStringList lines = list.toStringList();
    if (type == KPPasteboardTypeFileNames)
        return setData(uriListOfPaths(lines), type);
    return setData(lines.join(QLatin1Char('\n')).toUtf8(), type);
}

QVariant KPPasteboard::propertyListForType(const QString& type) const
{
    const QByteArray data = dataForType(type);
    if (data.isNull())
        return QVariant();
    if (type == KPPasteboardTypeFileNames)
        return pathsOfUriList(data);
    return QString::fromUtf8(data).split(QLatin1Char('\n'));
}

QMimeData* KPPasteboard::makeMimeData() const
{
    auto* mimeData = new QMimeData;
    for (const QString& type : mContents.types) {
        const auto found = mContents.data.constFind(type);
        // A type declared without data still gets an entry, with empty data, so that a receiver
        // sees it among the formats.
        mimeData->setData(mimeTypeForType(type), found == mContents.data.constEnd() ? QByteArray() : found.value());
    }
    return mimeData;
}
