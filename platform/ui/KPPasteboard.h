#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class QMimeData;

// The pasteboard's type names. Plain text travels as "text/plain" in UTF-8, file names as a
// "text/uri-list" of file URLs; any other type name ("KXVersionsDragType") as
// "application/x-korvane-<name, percent-encoded>", and a name that is a MIME type as itself.
extern const QString KPPasteboardTypeString;    // "public.utf8-plain-text"
extern const QString KPPasteboardTypeFileNames; // "NSFilenamesPboardType"

// A pasteboard over QMimeData: declared types (in order, with or without data yet), data by
// type, an owner (the object that declared the types, known by identity only) and a change count
// that grows with every declaration. The general pasteboard is the desktop's clipboard (held in
// memory without a GUI application); others are private, for drags and drops. Main thread only.
class KPPasteboard
{
public:
    static KPPasteboard& generalPasteboard();
    static std::shared_ptr<KPPasteboard> pasteboardWithUniqueName();
    // A private pasteboard holding what a drop or another program offers.
    static std::shared_ptr<KPPasteboard> pasteboardWithMimeData(const QMimeData* mimeData);

    static QString mimeTypeForType(const QString& type);
    static QString typeForMimeType(const QString& mimeType);

    KPPasteboard();
    ~KPPasteboard();
    KPPasteboard(const KPPasteboard&) = delete;
    KPPasteboard& operator=(const KPPasteboard&) = delete;

    // Replaces the types and drops all data; answers the new change count.
    qint64 declareTypes(const QStringList& types, const void* owner);
    // Adds types, keeping those declared and their data; a non-null owner becomes the owner.
    // Answers the change count (0 would be a failure).
    qint64 addTypes(const QStringList& types, const void* owner);
    qint64 clearContents();
    QStringList types() const;
    // The first of the types that the pasteboard holds, else an empty text.
    QString availableTypeFromArray(const QStringList& types) const;
    qint64 changeCount() const;
    const void* owner() const;

    // Data only for a declared type: false otherwise.
    bool setData(const QByteArray& data, const QString& type);
    // A null array when the type holds no data.
    QByteArray dataForType(const QString& type) const;
    bool setString(const QString& string, const QString& type);
    QString stringForType(const QString& type) const;
    // For file names: a list of absolute paths. Other types take a string list as text lines.
    bool setPropertyList(const QVariant& list, const QString& type);
    QVariant propertyListForType(const QString& type) const;

    // A new copy of the contents for QDrag or the clipboard; the caller owns it.
    QMimeData* makeMimeData() const;

private:
    struct Contents
    {
        QStringList types;
        QHash<QString, QByteArray> data;
        const void* owner = nullptr;
        qint64 changeCount = 0;
    };
    void importFrom(const QMimeData* mimeData);
    void syncFromClipboard() const;
    void publish();

    mutable Contents mContents;
    bool mGeneral = false;
    mutable const QMimeData* mPublished = nullptr;
};
