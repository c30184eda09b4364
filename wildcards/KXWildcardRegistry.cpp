/*
 * Stores wildcard categories with an index by key, and turns the value at a wildcard's key path
 * into text, either for one wildcard or for a whole "$key$" string. The methods here take no lock,
 * so registration should be finished before other threads read.
 */
#include "wildcards/KXWildcardRegistry.h"

#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QDateTime>

KXWildcardRegistry& KXWildcardRegistry::sharedProvider()
{
    static KXWildcardRegistry* registry = new KXWildcardRegistry(); // lives until the process ends
    return *registry;
}

void KXWildcardRegistry::registerWildcardCategory(const KXWildcardCategoryRef& category)
{
    if (!category)
        return;
    mWildcardCategories.append(category);
    for (const KXWildcardRef& wildcard : category->wildcards())
        addWilcard(wildcard);
}

void KXWildcardRegistry::addWilcard(const KXWildcardRef& wildcard)
{
    // A repeated key replaces the indexed wildcard, while the categories keep both.
    if (wildcard)
        mWildcards.insert(wildcard->key(), wildcard);
}

QVariant kxWildcardValueForKeyPath(const QVariant& item, const QString& keyPath)
{
    try {
        return kpValueForKeyPath(item, keyPath);
    } catch (const KPException&) {
        return QVariant();
    }
}

QString kxWildcardTextOfValue(const QVariant& value)
{
    // The order of the tests matters: booleans and dates get fixed forms before the general
    // conversion could choose another. False gives "0", which is not empty and so counts as a
    // value.
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDateTime:
        // Written in UTC, so 14:30 in a zone two hours ahead gives "12:30:00 +0000".
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    default:
        break;
    }
    if (const KPObjectRef object = kpObjectFromValue(value))
        return object->description();
    if (value.canConvert<QString>())
        return value.toString();
    return QString();
}

QString KXWildcardRegistry::resolveWildcard(const KXWildcardRef& wildcard, const QVariant& item) const
{
    if (!wildcard)
        return QString();
    const QString text = kxWildcardTextOfValue(kxWildcardValueForKeyPath(item, wildcard->keyPath()));
    // Empty becomes null so that the token parser looks for a fallback or placeholder.
    return text.isEmpty() ? QString() : text;
}

QString KXWildcardRegistry::stringByReplacingWildcardsInString(const QString& string, const QVariant& object) const
{
    const QChar dollar = QLatin1Char('$');
    QString result;
    qsizetype position = 0;
    const qsizetype length = string.size();
    while (position < length) {
        // In "$scene$_x" the key lies between positions 0 and 6; scanning resumes at 7 and copies
        // "_x".
        qsizetype next = string.indexOf(dollar, position);
        if (next < 0)
            next = length;
        result += QStringView(string).mid(position, next - position);
        position = next;
        if (position < length)
            ++position;
        qsizetype close = string.indexOf(dollar, position);
        if (close < 0)
            break; // a key without closing "$" is dropped with its opening one
        const QString key = string.mid(position, close - position);
        position = close;
        const auto it = mWildcards.constFind(key);
        if (it == mWildcards.constEnd() || !it.value()) {
            // Only the opening "$" is written: "$foo$scene$" with foo unknown gives "$foo"
            // followed by the scene.
            result += dollar;
            result += key;
            continue; // the "$" at the position opens the next key

        }
        QString value = kxWildcardTextOfValue(kxWildcardValueForKeyPath(object, it.value()->keyPath()));
        // Only the value is changed, so slashes in the string's own text still separate folders. A
        // missing value adds nothing.
        value.replace(QLatin1Char('/'), QLatin1Char(':'));
        result += value;
        ++position;
    }
    return result;
}
