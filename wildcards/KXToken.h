#pragma once

#include "platform/core/KPKeyedArchiver.h"
#include "platform/core/KPNotFound.h"
#include "wildcards/KXWildcard.h"

#include <QList>
#include <QString>
#include <memory>

// Posted (object: the token) after every option change made through changeOption().
inline const QString KXTokenDidChangeOptionNotification = QStringLiteral("KXTokenDidChangeOption");

// One entry of a token's option menu as data: the user interface builds its menu from the list
// and sends the chosen tag to changeOption().
struct KXTokenMenuItem
{
    QString title;
    qint64 tag = 0;
    bool isSeparator = false;
    bool marked = false;
};

// The kinds of tokens, for quick dispatch.
enum class KXTokenKind { Base, String, Wildcard, Date, Time, PathComponent, Substring, Unique, Dollar };

// A piece of a naming pattern. Tokens are compared by identity. Archived, a token keeps only
// its index (under "KXTokenIndex").
class KXToken : public KPObject, public KPCoding
{
    KP_OBJECT(KXToken)
public:
    KXToken() = default;

    std::shared_ptr<KXToken> successor() const { return mSuccessor; }
    void setSuccessor(const std::shared_ptr<KXToken>& successor) { mSuccessor = successor; }
    // The editor's insertion position; the platform's not-found marker until set.
    quint64 index() const { return mIndex; }
    void setIndex(quint64 index) { mIndex = index; }

    virtual KXTokenKind kind() const { return KXTokenKind::Base; }
    virtual QString editingString() const { return displayString(); }
    // The option menu, made anew on each request; empty without one.
    virtual QList<KXTokenMenuItem> menu() const { return {}; }
    virtual bool hasMenu() const { return false; }
    virtual QString displayString() const { return QStringLiteral(""); }
    virtual void setOptionString(const QString& optionString) { Q_UNUSED(optionString); }
    // The written-back form inside a pattern.
    virtual QString optionString() const { return editingString(); }
    virtual bool recognized() const { return false; }
    // The chosen menu item's tag; tokens without a menu ignore it.
    virtual void changeOption(qint64 tag) { Q_UNUSED(tag); }

    // The object description, " index:%ld", " string:%@" and " successor:%@".
    QString description() const override;
    QVariant valueForKey(const QString& key) const override;

    QStringList archiveClassNames() const override;
    void encodeWithCoder(KPKeyedArchiver& coder) const override;
    bool initWithCoder(const KPKeyedUnarchiver& coder) override;

protected:
    void postOptionChange();

private:
    std::shared_ptr<KXToken> mSuccessor;
    quint64 mIndex = quint64(KPNotFound);
};
using KXTokenRef = std::shared_ptr<KXToken>;

// Literal text.
class KXStringToken : public KXToken
{
    KP_OBJECT(KXStringToken)
public:
    KXStringToken() = default;
    explicit KXStringToken(const QString& string) : mString(string) {}
    static std::shared_ptr<KXStringToken> tokenWithString(const QString& string);

    QString string() const { return mString; }
    void setString(const QString& string) { mString = string; }

    KXTokenKind kind() const override { return KXTokenKind::String; }
    QString displayString() const override { return mString; }
    QString editingString() const override { return mString; }
    QString optionString() const override { return mString; }

private:
    QString mString;
};

// A token bound to a wildcard; stands for plain and folder-structure wildcards and every type
// without a class of its own.
class KXWildcardToken : public KXToken
{
    KP_OBJECT(KXWildcardToken)
public:
    KXWildcardToken() = default;
    explicit KXWildcardToken(const KXWildcardRef& wildcard) : mWildcard(wildcard) {}
    // The token class for the wildcard: the dollar token for the key "%dollar%", else by type;
    // the option text (null for none) is applied to the option-bearing classes.
    static KXTokenRef tokenWithWildcard(const KXWildcardRef& wildcard, const QString& options);

    KXWildcardRef wildcard() const { return mWildcard; }
    void setWildcard(const KXWildcardRef& wildcard) { mWildcard = wildcard; }
    QString wildcardString() const;

    KXTokenKind kind() const override { return KXTokenKind::Wildcard; }
    bool recognized() const override { return true; }
    QString displayString() const override;
    QString optionString() const override { return wildcardString(); }
    QVariant valueForKey(const QString& key) const override;

protected:
    QString humanReadableKey() const;

private:
    KXWildcardRef mWildcard;
};

// A wildcard token with an option chosen from its menu; changeOption() sets the option to the
// item's tag.
class KXOptionWildcardToken : public KXWildcardToken
{
    KP_OBJECT(KXOptionWildcardToken)
public:
    using KXWildcardToken::KXWildcardToken;
    qint32 option() const { return mOption; }
    void setOption(qint32 option) { mOption = option; }
    bool hasMenu() const override { return true; }
    void changeOption(qint64 tag) override;

protected:
    qint32 mOption = 0;
};

// An option token with a count (path components, substring): menu tags below 11 choose the
// option, the tags from 11 on the count (tag minus 10).
class KXCountedOptionToken : public KXOptionWildcardToken
{
    KP_OBJECT(KXCountedOptionToken)
public:
    KXCountedOptionToken(const KXWildcardRef& wildcard, quint64 initialCount)
        : KXOptionWildcardToken(wildcard), mCount(initialCount)
    {
    }
    void changeOption(qint64 tag) override;

protected:
    // The option text: the first prefix (option 0) or the second (option 1) and a count, after
    // the key when the text begins with it; only a count other than 0 changes anything.
    void applyCountedOptionString(const QString& optionString, const QString& firstPrefix, const QString& secondPrefix);
    // The key followed by "%", the option's prefix, the count and "%"; the bare key outside the options.
    QString countedOptionString(const QString& firstPrefix, const QString& secondPrefix) const;
    QList<KXTokenMenuItem> countedMenu(const QString& firstTitle, const QString& secondTitle, int lastCount) const;

    quint64 mCount;
};

// A date wildcard formatted by its option: 0 "rfc", 1 "shortrfc", 2 "vastow", 3 "vzt".
class KXDateToken : public KXOptionWildcardToken
{
    KP_OBJECT(KXDateToken)
public:
    using KXOptionWildcardToken::KXOptionWildcardToken;
    // The format of the current option; null outside the table.
    QString dateFormatSpecifierString() const;

    KXTokenKind kind() const override { return KXTokenKind::Date; }
    QList<KXTokenMenuItem> menu() const override;
    QString displayString() const override;
    void setOptionString(const QString& optionString) override;
    QString optionString() const override;
};

// A time wildcard formatted by its option: 0 "HH_MM_SS", 1 "HH_MM".
class KXTimeToken : public KXOptionWildcardToken
{
    KP_OBJECT(KXTimeToken)
public:
    using KXOptionWildcardToken::KXOptionWildcardToken;
    QString dateFormatSpecifierString() const;
    QString beautifiedDateFormatSpecifierString() const;

    KXTokenKind kind() const override { return KXTokenKind::Time; }
    QList<KXTokenMenuItem> menu() const override;
    QString displayString() const override;
    void setOptionString(const QString& optionString) override;
    QString optionString() const override;
};

// The folder components of a path value: 0 the last N, 1 all but the first N (N starts at 1).
class KXPathComponentToken : public KXCountedOptionToken
{
    KP_OBJECT(KXPathComponentToken)
public:
    explicit KXPathComponentToken(const KXWildcardRef& wildcard = nullptr) : KXCountedOptionToken(wildcard, 1) {}
    quint64 pathComponentCount() const { return mCount; }
    void setPathComponentCount(quint64 count) { mCount = count; }

    KXTokenKind kind() const override { return KXTokenKind::PathComponent; }
    QList<KXTokenMenuItem> menu() const override;
    QString displayString() const override;
    void setOptionString(const QString& optionString) override;
    QString optionString() const override;
};

// The first (option 0) or last (1) N characters of a value (N starts at 4).
class KXSubstringToken : public KXCountedOptionToken
{
    KP_OBJECT(KXSubstringToken)
public:
    explicit KXSubstringToken(const KXWildcardRef& wildcard = nullptr) : KXCountedOptionToken(wildcard, 4) {}
    quint64 charactersCount() const { return mCount; }
    void setCharactersCount(quint64 count) { mCount = count; }

    KXTokenKind kind() const override { return KXTokenKind::Substring; }
    QList<KXTokenMenuItem> menu() const override;
    QString displayString() const override;
    void setOptionString(const QString& optionString) override;
    QString optionString() const override;
};

// A value made unique by the copy job (option 0, "u") or kept as it is (1, "n").
class KXUniqueToken : public KXOptionWildcardToken
{
    KP_OBJECT(KXUniqueToken)
public:
    using KXOptionWildcardToken::KXOptionWildcardToken;
    // Stored and never used.
    quint64 charactersCount() const { return mCount; }
    void setCharactersCount(quint64 count) { mCount = count; }

    KXTokenKind kind() const override { return KXTokenKind::Unique; }
    QList<KXTokenMenuItem> menu() const override;
    QString displayString() const override;
    void setOptionString(const QString& optionString) override;
    QString optionString() const override;

private:
    quint64 mCount = 0;
};

// A literal "$" (shown as "$", written back as "%dollar%"); parsing never makes one.
class KXDollarToken : public KXWildcardToken
{
    KP_OBJECT(KXDollarToken)
public:
    using KXWildcardToken::KXWildcardToken;
    KXTokenKind kind() const override { return KXTokenKind::Dollar; }
    QString displayString() const override { return QStringLiteral("$"); }
    QString optionString() const override { return QStringLiteral("%dollar%"); }
};
