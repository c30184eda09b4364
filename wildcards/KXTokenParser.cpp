/*
 * Splits naming patterns into literal and wildcard tokens, then resolves the tokens against a copy
 * item and a moment and joins the texts. Wildcard values pass through kxCleanedTokenValue, and
 * null, as distinct from empty, is the signal for a missing value. A missing value is first sought
 * in the item's fallback items and otherwise replaced by a placeholder that raises the caller's
 * flag. The mutex guards only the wildcard snapshot and the current date, so resolving runs
 * outside the lock. The constructor copies the registry's wildcards, so they have to be registered
 * before the first sharedParser call.
 */
#include "wildcards/KXTokenParser.h"

#include "extensions/strings/KUStringPathHelper.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPPathString.h"
#include "wildcards/KXWildcardDateFormat.h"
#include "wildcards/KXWildcardRegistry.h"

namespace {

// This and the next constant have to match the key paths of the submission date and time
// wildcards; with another key path, a date or time token reads its moment from the copy item.
const QString kKXCurrentDateKeyPath = QStringLiteral("currentDate");
const QString kKXCurrentTimeKeyPath = QStringLiteral("currentTime");
const QString kKXFallbackCopyItemsKey = QStringLiteral("fallbackCopyItems");

// One component cleaned: line feed to space, control characters dropped, the characters that
// common destination file systems refuse (and "/" unless kept) to "_".
void kxAppendCleanedComponent(QString& out, QStringView component, bool slashToUnderscore)
{
    for (const QChar c : component) {
        const char16_t u = c.unicode();
        // The line feed is tested before the control range because it alone leaves a space: a tab
        // between "a" and "b" vanishes and gives "ab", a line feed gives "a b".
        if (u == u'\n') {
            out += QLatin1Char(' ');
        } else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029) {
            continue;
        } else if (u == u'\\' || u == u':' || u == u'*' || u == u'?' || u == u'"' || u == u'<' || u == u'>'
                   || u == u'|' || (u == u'/' && slashToUnderscore)) {
            out += QLatin1Char('_');
        } else {
            out += c;
        }
    }
}

bool kxIsDotComponent(QStringView text)
{
    return text == u"." || text == u"..";
}

// A KPException raised along the key path comes back as an invalid variant, so callers treat an
// unreadable path as a missing value.
QVariant kxTokenItemValue(const KPObjectRef& item, const QString& keyPath)
{
    return kxWildcardValueForKeyPath(kpObjectValue(item), keyPath);
}

QString kxTokenItemText(const KPObjectRef& item, const QString& keyPath)
{
    const QVariant value = kxTokenItemValue(item, keyPath);
    // Only a real string counts. A number or date gives null here, whereas the registry's route
    // converts it to text.
    return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

QString kxCleanedTokenValue(const QString& value, bool keepSlashes)
{
    if (value.isNull())
        return QString();
    QString out;
    out.reserve(value.size());
    if (!keepSlashes) {
        kxAppendCleanedComponent(out, value, true);
    } else {
        // Splitting skips empty parts, so the leading slash has to be carried over separately:
        // "/A//../B:1/" becomes "/A/B_1".
        if (value.startsWith(QLatin1Char('/')))
            out += QLatin1Char('/');
        bool first = true;
        for (QStringView component : QStringView(value).split(u'/', Qt::SkipEmptyParts)) {
            QString cleaned;
            kxAppendCleanedComponent(cleaned, component, false);
            // The test comes after cleaning because dropping a control character from between two
            // dots can produce a ".." that was not in the input.
            if (cleaned.isEmpty() || kxIsDotComponent(cleaned))
                continue;
            if (!first)
                out += QLatin1Char('/');
            out += cleaned;
            first = false;
        }
    }
    if (kxIsDotComponent(out) || (out.isEmpty() && !value.isEmpty()))
        return QString(); // a "." or "..", or a value of nothing but unusable characters: missing
    return out;
}

KXTokenParser& KXTokenParser::sharedParser()
{
    static KXTokenParser* parser = new KXTokenParser(); // lives until the process ends
    return *parser;
}

// The date starts as the moment of construction and stands still until setCurrentDate replaces it.
KXTokenParser::KXTokenParser() : mCurrentDate(QDateTime::currentDateTime())
{
    setWildcards(KXWildcardRegistry::sharedProvider().allWildcards());
}

// The lock covers just the copy of the pointer. The caller's reference keeps its snapshot alive
// and unchanged even if setWildcards installs another one meanwhile.
std::shared_ptr<const KXTokenParser::Wildcards> KXTokenParser::currentWildcards() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mWildcards;
}

QList<KXWildcardRef> KXTokenParser::wildcards() const
{
    return currentWildcards()->list;
}

void KXTokenParser::setWildcards(const QList<KXWildcardRef>& wildcards)
{
    // The new state is filled before the lock is taken and never altered after it is published,
    // which is what lets readers use it unlocked. Null entries stay in the list but get no key.
    auto state = std::make_shared<Wildcards>();
    state->list = wildcards;
    for (const KXWildcardRef& wildcard : wildcards)
        if (wildcard)
            state->byKey.insert(wildcard->key(), wildcard);
    std::lock_guard<std::mutex> lock(mMutex);
    mWildcards = std::move(state);
}

QDateTime KXTokenParser::currentDate() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCurrentDate;
}

void KXTokenParser::setCurrentDate(const QDateTime& date)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCurrentDate = date;
}

QList<KXTokenRef> KXTokenParser::tokensForString(const QString& pattern) const
{
    QList<KXTokenRef> tokens;
    if (pattern.isNull())
        return tokens;
    // Empty pieces are kept: "$scene$_$take$" splits into "", "scene", "_", "take" and "". Pieces
    // are told apart by their text alone, not by their position between the dollars.
    const QStringList pieces = pattern.split(QLatin1Char('$'));
    tokens.reserve(pieces.size());
    for (const QString& piece : pieces)
        tokens.append(tokenForString(piece));
    return tokens;
}

KXTokenRef KXTokenParser::tokenForString(const QString& piece) const
{
    QString key = piece;
    QString options;
    // For "shootingDate%X%", 15 characters long, the first "%" is at 12, so the key is the left 12
    // characters and the option is the 15 - 12 - 2 = 1 character after it. With any other number
    // of "%" the whole piece is looked up as the key.
    if (piece.count(QLatin1Char('%')) == 2 && piece.endsWith(QLatin1Char('%'))) {
        const qsizetype first = piece.indexOf(QLatin1Char('%'));
        key = piece.left(first);
        options = piece.mid(first + 1, piece.size() - first - 2);
    }
    // The local reference has to outlive the iterator, since a concurrent setWildcards may drop
    // the parser's own reference.
    const std::shared_ptr<const Wildcards> state = currentWildcards();
    const auto it = state->byKey.constFind(key);
    if (it != state->byKey.constEnd())
        return KXWildcardToken::tokenWithWildcard(it.value(), options);
    // The whole piece is kept, so a "%" option after an unknown key stays in the literal text.
    return KXStringToken::tokenWithString(piece);
}

QString KXTokenParser::resolvedStringForTokens(const QList<KXTokenRef>& tokens, const KPObjectRef& copyItem,
                                               bool* containsNullPlaceholders, const QDateTime& date) const
{
    // Fixed once for the whole pattern, so that date and time tokens agree even if the shared date
    // changes during the loop.
    const QDateTime moment = date.isValid() ? date : currentDate();
    if (containsNullPlaceholders)
        *containsNullPlaceholders = false;
    QString result;
    for (const KXTokenRef& token : tokens) {
        if (!token)
            continue;
        QString text;
        const KXTokenKind kind = token->kind();
        // The kind decides which class the token is cast to, so kind and class must correspond.
        // Unique tokens with another option go on to the ordinary resolving below.
        if (kind == KXTokenKind::Unique && static_cast<const KXUniqueToken&>(*token).option() == 0) {
            text = QLatin1Char('$') + token->optionString() + QLatin1Char('$'); // left for the copy job
        } else if (kind != KXTokenKind::String && kind != KXTokenKind::Base
                   && static_cast<const KXWildcardToken&>(*token).wildcard()
                   && static_cast<const KXWildcardToken&>(*token).wildcard()->type() == KXWildcardTypeFolderStructure) {
            text = QLatin1Char('$') + token->optionString() + QLatin1Char('$'); // per file, by the task factory
        } else {
            // Only a null text calls for a placeholder; an empty literal piece simply adds
            // nothing.
            text = resolvedStringForToken(token, copyItem, moment);
            if (text.isNull())
                text = nullPlaceholderForToken(token, copyItem, containsNullPlaceholders, moment);
        }
        result += text;
    }
    return result;
}

QString KXTokenParser::resolvedStringForString(const QString& pattern, const KPObjectRef& copyItem,
                                               bool* containsNullPlaceholders, const QDateTime& date) const
{
    return resolvedStringForTokens(tokensForString(pattern), copyItem, containsNullPlaceholders, date);
}

QString KXTokenParser::resolvedStringForToken(const KXTokenRef& token, const KPObjectRef& copyItem,
                                              const QDateTime& date) const
{
    if (!token)
        return QString();
    // Literal kinds must leave here, because the cast below assumes a wildcard token.
    // Folder-structure and unique tokens are resolved when passed in directly; it is
    // resolvedStringForTokens that holds them back.
    const KXTokenKind kind = token->kind();
    if (kind == KXTokenKind::String || kind == KXTokenKind::Base)
        return token->optionString(); // the user's literal text, unchanged
    const auto& wildcardToken = static_cast<const KXWildcardToken&>(*token);
    const KXWildcardRef wildcard = wildcardToken.wildcard();
    if (!wildcard)
        return QString();
    const QString& keyPath = wildcard->keyPath();
    QString value;
    bool keepSlashes = false;
    switch (kind) {
    case KXTokenKind::Time:
    case KXTokenKind::Date: {
        // Each kind accepts only its own key path as "now"; a time token with the path
        // "currentDate" would be read from the copy item.
        const QString& currentKey = kind == KXTokenKind::Time ? kKXCurrentTimeKeyPath : kKXCurrentDateKeyPath;
        QDateTime moment;
        if (keyPath == currentKey) {
            moment = date.isValid() ? date : currentDate();
        } else {
            // A value of another type, such as a date written as text, leaves the moment invalid
            // and so counts as missing.
            const QVariant v = kxTokenItemValue(copyItem, keyPath);
            if (v.metaType().id() == QMetaType::QDateTime)
                moment = v.toDateTime();
        }
        const QString format = kind == KXTokenKind::Time
            ? static_cast<const KXTimeToken&>(*token).dateFormatSpecifierString()
            : static_cast<const KXDateToken&>(*token).dateFormatSpecifierString();
        if (!moment.isValid() || format.isNull())
            return QString();
        // The formatted text is cleaned below like other values, so a "%H:%M" format yields
        // "09_05" for five past nine.
        value = kxFormatWildcardDate(moment, format);
        break;
    }
    case KXTokenKind::PathComponent: {
        const QString path = kxTokenItemText(copyItem, keyPath);
        if (path.isNull())
            return QString();
        const auto& pathToken = static_cast<const KXPathComponentToken&>(*token);
        // The last component is removed first, so the component count applies to the folders and
        // not to the file name.
        const QString folder = kpStringByDeletingLastPathComponent(path);
        value = pathToken.option() == 1
            ? KUStringPathHelper::stringByDeletingFirstPathComponents(folder, pathToken.pathComponentCount())
            : KUStringPathHelper::stringByPreservingLastPathComponents(folder, pathToken.pathComponentCount());
        keepSlashes = true;
        break;
    }
    case KXTokenKind::Substring: {
        const QString text = kxTokenItemText(copyItem, keyPath);
        if (text.isNull())
            return QString();
        const auto& substringToken = static_cast<const KXSubstringToken&>(*token);
        const quint64 count = substringToken.charactersCount();
        // Comparing as unsigned 64-bit before narrowing keeps a huge count from turning into a
        // negative length. With a count of 3, "A001C002" gives "A00" for option 0 and "002"
        // otherwise; a count of 8 or more gives the whole text.
        if (count < quint64(text.size()))
            value = substringToken.option() == 0 ? text.left(qsizetype(count)) : text.right(qsizetype(count));
        else
            value = text;
        break;
    }
    default:
        // The plain, unique and folder-structure kinds end here. The registry already turns an
        // empty text into null, so an empty property is missing too.
        value = KXWildcardRegistry::sharedProvider().resolveWildcard(wildcard, kpObjectValue(copyItem));
        if (value.isNull())
            return QString();
        keepSlashes = wildcard->type() == KXWildcardTypeFolderStructure;
        break;
    }
    // Cleaning follows the cutting and formatting, so dropped control characters can leave fewer
    // characters than a substring token asked for.
    return kxCleanedTokenValue(value, keepSlashes);
}

QString KXTokenParser::nullPlaceholderForToken(const KXTokenRef& token, const KPObjectRef& copyItem,
                                               bool* containsNullPlaceholders, const QDateTime& date) const
{
    const bool isWildcardToken = token && token->kind() != KXTokenKind::String && token->kind() != KXTokenKind::Base;
    // A fallback value is returned before the flag is touched, so a value the batch agrees on is
    // not reported as missing.
    if (copyItem && isWildcardToken) {
        const QString fallback = fallbackPlaceholderForToken(token, copyItem, date);
        if (!fallback.isNull())
            return fallback;
    }
    // The flag is only ever raised here. resolvedStringForTokens clears it once before its loop,
    // so a later token cannot erase an earlier report.
    if (containsNullPlaceholders)
        *containsNullPlaceholders = true;
    if (isWildcardToken) {
        const KXWildcardRef wildcard = static_cast<const KXWildcardToken&>(*token).wildcard();
        return QStringLiteral("No ") + (wildcard ? wildcard->humanReadableKey() : QString());
    }
    return QStringLiteral("Unknown");
}

QString KXTokenParser::nullPlaceholderForToken(const KXTokenRef& token) const
{
    // Without a copy item the fallback step is skipped, so a token for the "Scene" wildcard gives
    // "No Scene".
    return nullPlaceholderForToken(token, nullptr, nullptr);
}

QString KXTokenParser::fallbackPlaceholderForToken(const KXTokenRef& token, const KPObjectRef& copyItem,
                                                   const QDateTime& date) const
{
    if (!copyItem)
        return QString();
    QVariant items;
    try {
        // An item that does not know the key may raise a KPException, which means the same as
        // having no fallback items.
        items = copyItem->valueForKey(kKXFallbackCopyItemsKey);
    } catch (const KPException&) {
        return QString();
    }
    const QVariantList list = items.toList();
    if (list.isEmpty())
        return QString();
    QString first;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Resolves the single token directly, without placeholders, so fallback items are not
        // searched for fallbacks of their own.
        const QString text = resolvedStringForToken(token, kpObjectFromValue(list.at(i)), date);
        // QString treats null and empty as equal, hence the separate null comparison. Values "A",
        // "A" and null give null, as do "A" and "B"; a single item agrees with itself.
        if (i == 0)
            first = text;
        else if (text.isNull() != first.isNull() || text != first)
            return QString();
    }
    return first;
}
