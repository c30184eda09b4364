#pragma once

#include "wildcards/KXToken.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <mutex>

// Turns naming patterns into tokens and tokens into text for one copied file. The copy item is
// any object that answers key-value coding for the wildcards' key paths and "fallbackCopyItems"
// (a list, possibly empty or missing, of the batch's other items).
//
// Token values (never the literal text) are cleaned so that a value cannot leave its folder or
// trip the destination's file system: a line feed becomes a space, other control characters are
// dropped, and "/" (except in path-component and folder-structure values) and \ : * ? " < > |
// become "_". Path-component and folder-structure values keep their "/"; each of their
// components is cleaned alike and "." and ".." components are dropped. A value that is "." or
// ".." (or that cleaning empties) counts as missing.
//
// The resolving operations take the batch's date; without one (an invalid date) they use the
// shared currentDate.
class KXTokenParser : public KPObject
{
    KP_OBJECT(KXTokenParser)
public:
    // Takes the registry's wildcards on first use.
    static KXTokenParser& sharedParser();

    // A null pattern gives no tokens; otherwise one token per "$"-separated piece.
    QList<KXTokenRef> tokensForString(const QString& pattern) const;
    // One piece without "$": key "%" option "%" or a bare key of a known wildcard, else literal.
    KXTokenRef tokenForString(const QString& piece) const;

    QString resolvedStringForTokens(const QList<KXTokenRef>& tokens, const KPObjectRef& copyItem,
                                    bool* containsNullPlaceholders, const QDateTime& date = QDateTime()) const;
    QString resolvedStringForString(const QString& pattern, const KPObjectRef& copyItem, bool* containsNullPlaceholders,
                                    const QDateTime& date = QDateTime()) const;
    // The cleaned text of one token; null when the value is missing.
    QString resolvedStringForToken(const KXTokenRef& token, const KPObjectRef& copyItem,
                                   const QDateTime& date = QDateTime()) const;
    // The fallback value, else "No <display name>" (wildcard tokens) or "Unknown", which sets the flag.
    QString nullPlaceholderForToken(const KXTokenRef& token, const KPObjectRef& copyItem, bool* containsNullPlaceholders,
                                    const QDateTime& date = QDateTime()) const;
    QString nullPlaceholderForToken(const KXTokenRef& token) const;
    // The value all fallback items agree on, or null.
    QString fallbackPlaceholderForToken(const KXTokenRef& token, const KPObjectRef& copyItem,
                                        const QDateTime& date = QDateTime()) const;

    QList<KXWildcardRef> wildcards() const;
    void setWildcards(const QList<KXWildcardRef>& wildcards);
    QDateTime currentDate() const;
    void setCurrentDate(const QDateTime& date);

    KXTokenParser(const KXTokenParser&) = delete;
    KXTokenParser& operator=(const KXTokenParser&) = delete;

private:
    KXTokenParser();
    struct Wildcards
    {
        QList<KXWildcardRef> list;
        QHash<QString, KXWildcardRef> byKey; // the last of a key wins
    };
    std::shared_ptr<const Wildcards> currentWildcards() const;

    mutable std::mutex mMutex; // the atomic accessors
    std::shared_ptr<const Wildcards> mWildcards;
    QDateTime mCurrentDate;
};

// The cleaning of token values (see KXTokenParser); keepSlashes for path-component and
// folder-structure values. Null when the value counts as missing.
QString kxCleanedTokenValue(const QString& value, bool keepSlashes);
