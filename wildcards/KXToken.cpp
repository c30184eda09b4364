/*
 * Turns the wildcards and literal text of a naming pattern into tokens that can be displayed,
 * changed from a menu and written back as text. tokenWithWildcard() chooses the class and passes
 * the option text to setOptionString(), which sets the option number and, for counted tokens, the
 * count. Display text, written text and menu marks are all worked out from those fields on
 * request. A menu choice goes through changeOption(), which also posts a notification, while
 * reading option text posts none. Unrecognised option text leaves the fields alone, and an option
 * number outside the known ones falls back to the wildcard's plain key or readable name.
 */
#include "wildcards/KXToken.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPNotificationCenter.h"

// archiveClassNames() climbs these parent links by name, so each pair has to agree with the C++
// inheritance.
KP_REGISTER_CLASS(KXToken, KPObject);
KP_REGISTER_CLASS(KXStringToken, KXToken);
KP_REGISTER_CLASS(KXWildcardToken, KXToken);
KP_REGISTER_ABSTRACT_CLASS(KXOptionWildcardToken, KXWildcardToken);
KP_REGISTER_ABSTRACT_CLASS(KXCountedOptionToken, KXOptionWildcardToken);
KP_REGISTER_CLASS(KXDateToken, KXOptionWildcardToken);
KP_REGISTER_CLASS(KXTimeToken, KXOptionWildcardToken);
KP_REGISTER_CLASS(KXPathComponentToken, KXCountedOptionToken);
KP_REGISTER_CLASS(KXSubstringToken, KXCountedOptionToken);
KP_REGISTER_CLASS(KXUniqueToken, KXOptionWildcardToken);
KP_REGISTER_CLASS(KXDollarToken, KXWildcardToken);

namespace {

// Part of the archive format: under another name, the index in existing archives would no longer
// be found and would stay unset.
const QString kKXTokenIndexKey = QStringLiteral("KXTokenIndex");

// The text without the key in front, when it begins with it.
QString kxTokenTextWithoutKey(const QString& text, const QString& key)
{
    // Option text may come with or without the key, and both forms end up equal: with the key
    // "%k%", "%k%u" and "u" both give "u". Only one leading key is removed.
    if (!key.isEmpty() && text.startsWith(key))
        return text.mid(key.size());
    return text;
}

// The decimal number at the start of the text; 0 when it does not begin with one (or overflows).
quint64 kxTokenLeadingCount(QStringView text)
{
    qsizetype digits = 0;
    // isDigit() also accepts the digits of other scripts; the limit of 128 leaves just 0 to 9.
    while (digits < text.size() && text.at(digits).isDigit() && text.at(digits).unicode() < 128)
        ++digits;
    if (digits == 0)
        return 0;
    // Zero doubles as the failure answer, so "0", "abc" and a number too large for 64 bits look
    // the same to the caller. "12%" gives 12.
    bool ok = false;
    const quint64 value = text.left(digits).toULongLong(&ok);
    return ok ? value : 0;
}

// An item's tag is its position, so titles must be listed in option order: the second title has
// tag 1 and selects option 1. An option outside the list marks nothing.
QList<KXTokenMenuItem> kxTokenOptionItems(const QStringList& titles, qint32 option)
{
    QList<KXTokenMenuItem> items;
    for (qsizetype i = 0; i < titles.size(); ++i)
        items.append({titles.at(i), qint64(i), false, option == i});
    return items;
}

} // namespace

// KXToken

QString KXToken::description() const
{
    // Each piece fills its own placeholder before being joined, so a "%1" inside a token's text is
    // not replaced. The successor's description is nested in turn, which prints the rest of the
    // chain and requires the chain to end.
    return KPObject::description() + QStringLiteral(" index:%1").arg(qint64(mIndex))
        + QStringLiteral(" string:%1").arg(displayString())
        + QStringLiteral(" successor:%1").arg(mSuccessor ? mSuccessor->description() : QStringLiteral("(null)"));
}

// Values come from the virtual getters, so a subclass answers with its own texts without
// overriding this. Names not listed go on to KPObject.
QVariant KXToken::valueForKey(const QString& key) const
{
    if (key == QLatin1String("index"))
        return QVariant::fromValue(mIndex);
    if (key == QLatin1String("displayString"))
        return displayString();
    if (key == QLatin1String("editingString"))
        return editingString();
    if (key == QLatin1String("optionString"))
        return optionString();
    if (key == QLatin1String("recognized"))
        return recognized();
    if (key == QLatin1String("hasMenu"))
        return hasMenu();
    if (key == QLatin1String("successor"))
        return kpObjectValue(mSuccessor);
    return KPObject::valueForKey(key);
}

QStringList KXToken::archiveClassNames() const
{
    QStringList names{className()};
    QString base = KPClassRegistry::shared().superclassName(className());
    // The walk ends before KPObject, and "NSObject" takes its place as the root. For a KXDateToken
    // the list is KXDateToken, KXOptionWildcardToken, KXWildcardToken, KXToken, NSObject.
    while (!base.isEmpty() && base != QLatin1String("KPObject")) {
        names.append(base);
        base = KPClassRegistry::shared().superclassName(base);
    }
    names.append(QStringLiteral("NSObject"));
    return names;
}

void KXToken::encodeWithCoder(KPKeyedArchiver& coder) const
{
    // The cast to signed and back on reading keeps all 64 bits, so large index values survive the
    // round trip.
    coder.encodeInt64(qint64(mIndex), kKXTokenIndexKey);
}

bool KXToken::initWithCoder(const KPKeyedUnarchiver& coder)
{
    // An archive without the key is no failure: the index keeps its present value and decoding
    // still succeeds.
    if (coder.containsValueForKey(kKXTokenIndexKey))
        mIndex = quint64(coder.decodeInt64ForKey(kKXTokenIndexKey));
    return true;
}

// To be called after the fields are updated, so that observers reading the token see the new
// choice.
void KXToken::postOptionChange()
{
    KPNotificationCenter::defaultCenter().post(KXTokenDidChangeOptionNotification, this);
}

// KXStringToken

std::shared_ptr<KXStringToken> KXStringToken::tokenWithString(const QString& string)
{
    return std::make_shared<KXStringToken>(string);
}

// KXWildcardToken

KXTokenRef KXWildcardToken::tokenWithWildcard(const KXWildcardRef& wildcard, const QString& options)
{
    // Tested by key before the type is looked at, so a dollar wildcard of any type ends here and
    // its option text is not used.
    if (wildcard && wildcard->key() == QLatin1String("%dollar%"))
        return std::make_shared<KXDollarToken>(wildcard);
    std::shared_ptr<KXWildcardToken> token;
    // A null wildcard is treated as a plain one and gives a token whose key and name are null
    // strings.
    switch (wildcard ? wildcard->type() : KXWildcardTypePlain) {
    case KXWildcardTypePathComponents:
        token = std::make_shared<KXPathComponentToken>(wildcard);
        break;
    case KXWildcardTypeDate:
        token = std::make_shared<KXDateToken>(wildcard);
        break;
    case KXWildcardTypeTime:
        token = std::make_shared<KXTimeToken>(wildcard);
        break;
    case KXWildcardTypeSubstring:
        token = std::make_shared<KXSubstringToken>(wildcard);
        break;
    case KXWildcardTypeUnique:
        token = std::make_shared<KXUniqueToken>(wildcard);
        break;
    default:
        return std::make_shared<KXWildcardToken>(wildcard);
    }
    // The wildcard is already set at this point, which counted and unique tokens rely on to strip
    // its key from the text. Null options keep the class's starting values.
    token->setOptionString(options);
    return token;
}

QString KXWildcardToken::wildcardString() const
{
    return mWildcard ? mWildcard->key() : QString();
}

QString KXWildcardToken::humanReadableKey() const
{
    return mWildcard ? mWildcard->humanReadableKey() : QString();
}

QString KXWildcardToken::displayString() const
{
    return humanReadableKey();
}

QVariant KXWildcardToken::valueForKey(const QString& key) const
{
    if (key == QLatin1String("wildcard"))
        return kpObjectValue(mWildcard);
    if (key == QLatin1String("wildcardString"))
        return wildcardString();
    return KXToken::valueForKey(key);
}

// KXOptionWildcardToken, KXCountedOptionToken

void KXOptionWildcardToken::changeOption(qint64 tag)
{
    // The tag is stored without a range check, and the notification goes out even when the same
    // item is chosen again.
    mOption = qint32(tag);
    postOptionChange();
}

void KXCountedOptionToken::changeOption(qint64 tag)
{
    // One choice changes either the option or the count. From option 1 and count 4, tag 13 gives
    // count 3 and keeps option 1. countedMenu() adds the same 10 to its counts, so the two must
    // change together.
    if (tag < 11)
        mOption = qint32(tag);
    else
        mCount = quint64(tag - 10);
    postOptionChange();
}

void KXCountedOptionToken::applyCountedOptionString(const QString& optionString, const QString& firstPrefix,
                                                    const QString& secondPrefix)
{
    if (optionString.isNull())
        return;
    // The prefix has to follow the key directly. For a substring token, the key and then
    // "usingLast12" gives option 1 and count 12.
    const QString rest = kxTokenTextWithoutKey(optionString, wildcardString());
    qint32 newOption;
    qsizetype prefixLength;
    if (rest.startsWith(firstPrefix)) {
        newOption = 0;
        prefixLength = firstPrefix.size();
    } else if (rest.startsWith(secondPrefix)) {
        newOption = 1;
        prefixLength = secondPrefix.size();
    } else {
        return;
    }
    const quint64 number = kxTokenLeadingCount(QStringView(rest).mid(prefixLength));
    if (number == 0)
        return;
    // Both fields are set only once prefix and number have been accepted, so a bad count cannot
    // leave a new option paired with the old count.
    mOption = newOption;
    mCount = number;
}

QString KXCountedOptionToken::countedOptionString(const QString& firstPrefix, const QString& secondPrefix) const
{
    // A number other than 0 or 1 has no prefix to write. With option 1 and count 3, a substring
    // token writes its key followed by "%usingLast3%".
    if (mOption != 0 && mOption != 1)
        return wildcardString();
    return wildcardString() + QLatin1Char('%') + (mOption == 0 ? firstPrefix : secondPrefix) + QString::number(mCount)
        + QLatin1Char('%');
}

QList<KXTokenMenuItem> KXCountedOptionToken::countedMenu(const QString& firstTitle, const QString& secondTitle,
                                                         int lastCount) const
{
    // Two marks can show at once, one for the option and one for the count; a count above
    // lastCount has no mark. The separator's tag is 0, the same as the first option's, so
    // isSeparator must be checked before a tag is used.
    QList<KXTokenMenuItem> items = kxTokenOptionItems({firstTitle, secondTitle}, mOption);
    items.append({QString(), 0, true, false});
    for (int n = 1; n <= lastCount; ++n)
        items.append({QString::number(n), qint64(10 + n), false, mCount == quint64(n)});
    return items;
}

// KXDateToken

namespace {
struct KXDateTokenOption
{
    const char* text;
    const char* suffix;
    const char* format;
    const char* menuTitle;
};
// The row number is the option number. The titles in menu() and the numbers in setOptionString()
// follow the same order, so moving a row means changing those too.
const KXDateTokenOption kKXDateTokenOptions[] = {
    {"rfc", " (yyyy-mm-dd)", "%Y-%m-%d", "yyyy-mm-dd"},
    {"shortrfc", " (yy-mm-dd)", "%y-%m-%d", "yy-mm-dd"},
    {"vastow", " (yybdd)", "%y%b%d", "yybdd"},
    {"vzt", " (yyyymmdd)", "%Y%m%d", "yyyymmdd"},
};
const KXDateTokenOption* kxDateTokenOption(qint32 option)
{
    // Needed because setOption() and changeOption() store any number; callers take the null
    // pointer as a sign to leave out the option part.
    return option >= 0 && option < 4 ? &kKXDateTokenOptions[option] : nullptr;
}
} // namespace

QString KXDateToken::dateFormatSpecifierString() const
{
    const KXDateTokenOption* o = kxDateTokenOption(mOption);
    return o ? QString::fromLatin1(o->format) : QString();
}

QList<KXTokenMenuItem> KXDateToken::menu() const
{
    return kxTokenOptionItems({QStringLiteral("yyyy-mm-dd"), QStringLiteral("yy-mm-dd"), QStringLiteral("yybdd"),
                               QStringLiteral("yyyymmdd")},
                              mOption);
}

QString KXDateToken::displayString() const
{
    const KXDateTokenOption* o = kxDateTokenOption(mOption);
    return o ? humanReadableKey() + QLatin1String(o->suffix) : humanReadableKey();
}

void KXDateToken::setOptionString(const QString& optionString)
{
    if (optionString.isNull())
        return;
    // "shortrfc" is tested before "rfc", which it also ends in.
    static const std::pair<const char*, qint32> endings[] = {{"shortrfc", 1}, {"rfc", 0}, {"vastow", 2}, {"vzt", 3}};
    // Only the end of the text is compared, so a key in front needs no stripping. The first match
    // wins, and without one the option stays as it was.
    for (const auto& [ending, option] : endings) {
        if (optionString.endsWith(QLatin1String(ending))) {
            mOption = option;
            return;
        }
    }
}

QString KXDateToken::optionString() const
{
    const KXDateTokenOption* o = kxDateTokenOption(mOption);
    // Option 3, for example, writes the key followed by "%vzt%".
    return o ? wildcardString() + QLatin1Char('%') + QLatin1String(o->text) + QLatin1Char('%') : wildcardString();
}


// KXTimeToken

QString KXTimeToken::dateFormatSpecifierString() const
{
    switch (mOption) {
    case 0:
        return QStringLiteral("%H_%M_%S");
    case 1:
        return QStringLiteral("%H_%M");
    // The null string marks an unknown option, as in the readable form below.
    default:
        return QString();
    }
}

// Serves both the display and the written pattern, so a change here alters what patterns contain
// and has to be matched in setOptionString(). Its cases must also stay in step with
// dateFormatSpecifierString().
QString KXTimeToken::beautifiedDateFormatSpecifierString() const
{
    switch (mOption) {
    case 0:
        return QStringLiteral("HH_MM_SS");
    case 1:
        return QStringLiteral("HH_MM");
    default:
        return QString();
    }
}

QList<KXTokenMenuItem> KXTimeToken::menu() const
{
    return kxTokenOptionItems({QStringLiteral("HH_MM_SS"), QStringLiteral("HH_MM")}, mOption);
}

QString KXTimeToken::displayString() const
{
    const QString beautified = beautifiedDateFormatSpecifierString();
    return beautified.isNull() ? humanReadableKey() : humanReadableKey() + QStringLiteral(" (") + beautified + QLatin1Char(')');
}

void KXTimeToken::setOptionString(const QString& optionString)
{
    if (optionString.isNull())
        return;
    // Neither text is an ending of the other, so unlike the date endings these can be tested in
    // either order.
    if (optionString.endsWith(QLatin1String("HH_MM_SS")))
        mOption = 0;
    else if (optionString.endsWith(QLatin1String("HH_MM")))
        mOption = 1;
}

QString KXTimeToken::optionString() const
{
    const QString beautified = beautifiedDateFormatSpecifierString();
    return beautified.isNull() ? wildcardString() : wildcardString() + QLatin1Char('%') + beautified + QLatin1Char('%');
}


// KXPathComponentToken

QList<KXTokenMenuItem> KXPathComponentToken::menu() const
{
    // Offers the counts 1 to 5, with tags 11 to 15. Option text or the setter can still give a
    // larger count.
    return countedMenu(QStringLiteral("including last"), QStringLiteral("excluding first"), 5);
}

QString KXPathComponentToken::displayString() const
{
    // The two known options use a fixed label; the wildcard's own name appears only for other
    // option numbers.
    switch (mOption) {
    case 0:
        return QStringLiteral("Path Components (including last %1)").arg(qint64(mCount));
    case 1:
        return QStringLiteral("Path Components (excluding first %1)").arg(qint64(mCount));
    default:
        return humanReadableKey();
    }
}

void KXPathComponentToken::setOptionString(const QString& optionString)
{
    // These prefixes must equal the ones in optionString(), in the same order, because their
    // position decides the option number.
    applyCountedOptionString(optionString, QStringLiteral("includingLast"), QStringLiteral("excludingFirst"));
}

QString KXPathComponentToken::optionString() const
{
    return countedOptionString(QStringLiteral("includingLast"), QStringLiteral("excludingFirst"));
}


// KXSubstringToken

QList<KXTokenMenuItem> KXSubstringToken::menu() const
{
    // Counts run from 1 to 8, so a new token's starting count of 4 is marked in the menu.
    return countedMenu(QStringLiteral("use first"), QStringLiteral("use last"), 8);
}

QString KXSubstringToken::displayString() const
{
    switch (mOption) {
    case 0:
        // Both values are filled in by a single arg() call, so a "%2" within the readable name is
        // not mistaken for the count's place.
        return QStringLiteral("%1 (first %2)").arg(humanReadableKey(), QString::number(mCount));
    case 1:
        return QStringLiteral("%1 (last %2)").arg(humanReadableKey(), QString::number(mCount));
    default:
        return humanReadableKey();
    }
}

void KXSubstringToken::setOptionString(const QString& optionString)
{
    applyCountedOptionString(optionString, QStringLiteral("usingFirst"), QStringLiteral("usingLast"));
}

QString KXSubstringToken::optionString() const
{
    return countedOptionString(QStringLiteral("usingFirst"), QStringLiteral("usingLast"));
}


// KXUniqueToken

QList<KXTokenMenuItem> KXUniqueToken::menu() const
{
    return kxTokenOptionItems({QStringLiteral("Make unique by appending numbers"), QStringLiteral("Keep original value")},
                              mOption);
}

QString KXUniqueToken::displayString() const
{
    switch (mOption) {
    case 0:
        return humanReadableKey() + QStringLiteral(" (unique)");
    case 1:
        return humanReadableKey() + QStringLiteral(" (original)");
    default:
        return humanReadableKey();
    }
}

void KXUniqueToken::setOptionString(const QString& optionString)
{
    if (optionString.isNull())
        return;
    const QString rest = kxTokenTextWithoutKey(optionString, wildcardString());
    // The whole remainder has to match, not just its ending: single letters are so short that an
    // ending test would accept unrelated words.
    if (rest == QLatin1String("u"))
        mOption = 0;
    else if (rest == QLatin1String("n"))
        mOption = 1;
}

QString KXUniqueToken::optionString() const
{
    switch (mOption) {
    // The letters written here between percent signs are the ones setOptionString() compares with,
    // so each pair must keep the same option number.
    case 0:
        return wildcardString() + QStringLiteral("%u%");
    case 1:
        return wildcardString() + QStringLiteral("%n%");
    default:
        return wildcardString();
    }
}

