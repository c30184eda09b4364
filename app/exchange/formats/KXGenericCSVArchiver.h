#pragma once

#include "platform/core/KPObject.h"
#include "platform/store/predicates/KPSortDescriptor.h"

#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>

class KXGenericCSVArchiver;

// The optional value hook of the writer: asked for every cell when installed; the answer
// replaces the cell's value (an invalid value is an empty cell).
class KXGenericCSVArchiverDelegate
{
public:
    virtual ~KXGenericCSVArchiverDelegate() = default;
    virtual bool respondsToStringValueForObject() const { return false; }
    virtual QVariant csvArchiverStringValueForObject(KXGenericCSVArchiver& archiver, const QVariant& object,
                                                     const QString& keyPath, const QVariant& value)
    {
        (void)archiver;
        (void)object;
        (void)keyPath;
        return value;
    }
    // YES for a column whose cell the hook makes itself from the object (a key the objects do not
    // answer): the writer then reads no value for it and hands the hook an invalid one, instead of
    // a failed lookup, and its exception, for every row.
    virtual bool csvArchiverComputesValueForKeyPath(const QString& keyPath) const
    {
        (void)keyPath;
        return false;
    }
};

// The one writer of delimited text: a header row, then one row per object and one column per key
// path, every row ending with a line feed. Values are read through key-value coding (an
// undefined key is an empty cell); line breaks inside values become spaces; quoting doubles the
// quote character inside a value. Runs on the caller's thread and keeps no state between calls.
class KXGenericCSVArchiver : public KPObject
{
    KP_OBJECT(KXGenericCSVArchiver)

public:
    enum Delimiter : qint32 { Semicolon = 0, Comma = 1, Tab = 2 };
    enum Embracing : qint32 { None = 0, SingleQuotes = 1, DoubleQuotes = 2 };

    // The separator follows the system locale's decimal separator: ";" where it is ",".
    KXGenericCSVArchiver();
    // The separator chosen for that locale's decimal separator.
    explicit KXGenericCSVArchiver(const QLocale& locale);

    qint32 delimiter() const { return mDelimiter; }
    void setDelimiter(qint32 delimiter) { mDelimiter = delimiter; }
    qint32 embracing() const { return mEmbracing; }
    void setEmbracing(qint32 embracing) { mEmbracing = embracing; }
    bool printsLineNumbers() const { return mPrintsLineNumbers; }
    void setPrintsLineNumbers(bool value) { mPrintsLineNumbers = value; }
    // Not owned.
    KXGenericCSVArchiverDelegate* delegate() const { return mDelegate; }
    void setDelegate(KXGenericCSVArchiverDelegate* delegate) { mDelegate = delegate; }

    // Off by default. When on, a text cell of one of the marked key paths (names, comments typed
    // on set) that begins with "=", "+", "-" or "@" gets a leading apostrophe, so that a
    // spreadsheet does not take it for a formula. Numbers and dates are never prefixed.
    bool protectsFormulas() const { return mProtectsFormulas; }
    void setProtectsFormulas(bool value) { mProtectsFormulas = value; }
    QSet<QString> typedTextKeyPaths() const { return mTypedTextKeyPaths; }
    void setTypedTextKeyPaths(const QSet<QString>& keyPaths) { mTypedTextKeyPaths = keyPaths; }

    QString separator() const;
    // The text of the objects. No headers: the key paths are the headers. Raises an
    // invalid-argument exception "Count of column headers must equal count of exported key
    // paths" when the counts differ; other exceptions of a lookup propagate.
    QString csvRepresentationOfObjects(const QVariantList& objects, const QStringList& keyPaths,
                                       const std::optional<QStringList>& columnHeaders = std::nullopt,
                                       const QList<KPSortDescriptor>& sortDescriptors = {});

    // One cell's text from its value (newlines, quoting, formula protection).
    QString cellText(const QVariant& value, const QString& keyPath) const;

private:
    qint32 mDelimiter = Comma;
    qint32 mEmbracing = DoubleQuotes;
    bool mPrintsLineNumbers = false;
    bool mProtectsFormulas = false;
    QSet<QString> mTypedTextKeyPaths;
    KXGenericCSVArchiverDelegate* mDelegate = nullptr;
};
