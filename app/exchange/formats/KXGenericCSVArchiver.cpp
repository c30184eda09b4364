/*
 * Writes a list of objects as delimited text, one header line and then one line per object, with a
 * column per key path. Each value is read by key path, may be replaced by the delegate, and then
 * passes through cellText(), which keeps it on one line and quotes it or clears it of separators.
 * The locale picks the starting delimiter.
 */
#include "app/exchange/formats/KXGenericCSVArchiver.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"

KP_REGISTER_CLASS(KXGenericCSVArchiver, KPObject);

KXGenericCSVArchiver::KXGenericCSVArchiver() : KXGenericCSVArchiver(QLocale::system()) {}

KXGenericCSVArchiver::KXGenericCSVArchiver(const QLocale& locale)
{
    // Where the decimal point is a comma, a number such as 3,5 would fall into two columns, so the
    // semicolon separates there.
    mDelimiter = locale.decimalPoint() == QLatin1String(",") ? Semicolon : Comma;
}

QString KXGenericCSVArchiver::separator() const
{
    switch (mDelimiter) {
    case Semicolon:
        return QStringLiteral(";");
    case Tab:
        return QStringLiteral("\t");
    default:
        return QStringLiteral(",");
    }
}

namespace {

bool kxIsNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Removes one separator at most, so an empty last cell keeps its column: the cells "a" and nothing
// build "a;;", which becomes "a;".
void kxRemoveSuffix(QString& text, const QString& suffix)
{
    if (!suffix.isEmpty() && text.endsWith(suffix))
        text.chop(suffix.size());
}

} // namespace

QString KXGenericCSVArchiver::cellText(const QVariant& value, const QString& keyPath) const
{
    QString text = (!value.isValid() || kpIsNull(value)) ? QString() : kpDescription(value);
    // Each character is replaced on its own, so a carriage return with a line feed becomes two
    // spaces.
    for (QChar& c : text)
        if (kxIsNewline(c))
            c = QLatin1Char(' ');
    // Only strings in the listed columns get the apostrophe: the text -5 becomes '-5, while the
    // number -5 stays as it is. This comes before the quoting so that the mark ends up inside the
    // quotes.
    if (mProtectsFormulas && mTypedTextKeyPaths.contains(keyPath) && value.typeId() == QMetaType::QString && !text.isEmpty()) {
        const QChar first = text.front();
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') || first == QLatin1Char('@'))
            text.prepend(QLatin1Char('\''));
    }
    const QString sep = separator();
    switch (mEmbracing) {
    case SingleQuotes:
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    case DoubleQuotes:
        text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    // Without quotes nothing can shield a separator inside the text, so it is taken out: with a
    // comma, "a, b" becomes "a b". A tab turns into three spaces instead, which keeps the words
    // apart.
    default:
        if (mDelimiter == Tab)
            text.replace(QLatin1Char('\t'), QStringLiteral("   "));
        else
            text.remove(sep);
        return text;
    }
}

QString KXGenericCSVArchiver::csvRepresentationOfObjects(const QVariantList& objects, const QStringList& keyPaths,
                                                         const std::optional<QStringList>& columnHeaders,
                                                         const QList<KPSortDescriptor>& sortDescriptors)
{
    const QStringList headers = columnHeaders.value_or(keyPaths);
    if (headers.size() != keyPaths.size())
        KPException::raise(KPInvalidArgumentException,
                           QStringLiteral("Count of column headers must equal count of exported key paths"));
    const QVariantList rows = sortDescriptors.isEmpty() ? objects : KPSortDescriptor::sortedArray(objects, sortDescriptors);
    const QString sep = separator();
    QString out;
    QString line;
    if (mPrintsLineNumbers)
        line += QLatin1Char('#') + sep;
    for (const QString& header : headers)
        line += header + sep;
    kxRemoveSuffix(line, sep);
    out += line + QLatin1Char('\n');
    const bool asksDelegate = mDelegate && mDelegate->respondsToStringValueForObject();
    // The delegate is asked once per column, not per cell. Without a delegate every entry is
    // false.
    QList<bool> computed;
    for (const QString& keyPath : keyPaths)
        computed.append(asksDelegate && mDelegate->csvArchiverComputesValueForKeyPath(keyPath));
    // Counts from 0 in the sorted order, so a number tells the place in the output, not in the
    // list passed in.
    qsizetype index = 0;
    for (const QVariant& object : rows) {
        line.clear();
        if (mPrintsLineNumbers)
            line += QString::number(index) + sep;
        for (qsizetype column = 0; column < keyPaths.size(); ++column) {
            const QString& keyPath = keyPaths[column];
            QVariant value;
            // A computed column skips the lookup, and the delegate receives an invalid value for
            // it.
            if (!computed[column]) {
                try {
                    value = kpValueForKeyPath(object, keyPath);
                } catch (const KPException& exception) {
                    // An object that lacks the key gets an empty cell; any other exception ends
                    // the export.
                    if (exception.name() != KPUndefinedKeyException)
                        throw;
                    value = QString();
                }
            }
            // The delegate sees the looked-up value of ordinary columns too, and what it returns
            // replaces that value.
            if (asksDelegate)
                value = mDelegate->csvArchiverStringValueForObject(*this, object, keyPath, value);
            line += cellText(value, keyPath) + sep;
        }
        kxRemoveSuffix(line, sep);
        out += line + QLatin1Char('\n');
        ++index;
    }
    return out;
}
