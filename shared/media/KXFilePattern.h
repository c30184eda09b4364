#pragma once

#include "platform/core/KPObject.h"

#include <QList>
#include <QString>
#include <memory>
#include <mutex>

class KPPredicate;

// One entry of the scan's file-name lists: a like-pattern ("*" any run of characters, "/"
// included, "?" exactly one), the comment shown beside it and whether case counts. The three
// are observable keys ("pattern", "comment", "caseSensitive").
class KXFilePattern : public KPObject
{
    KP_OBJECT(KXFilePattern)
public:
    KXFilePattern() = default;
    // A null pattern (QString()) is an entry without pattern: kept, but it matches nothing.
    KXFilePattern(const QString& pattern, const QString& comment, bool caseSensitive);
    static std::shared_ptr<KXFilePattern> patternWithPattern(const QString& pattern, const QString& comment,
                                                             bool caseSensitive);

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

    QString pattern() const;
    void setPattern(const QString& pattern);
    QString comment() const;
    void setComment(const QString& comment);
    bool caseSensitive() const;
    void setCaseSensitive(bool caseSensitive);

private:
    mutable std::mutex mMutex;
    QString mPattern;            // guarded by mMutex
    QString mComment;            // guarded by mMutex
    bool mCaseSensitive = false; // guarded by mMutex
};
using KXFilePatternRef = std::shared_ptr<KXFilePattern>;

inline const QString KXFileIgnorePatternsKey = QStringLiteral("fileIgnorePatterns");
inline const QString KXFileSinglePatternsKey = QStringLiteral("fileSinglePatterns");
inline const QString KXFileSequencePatternsKey = QStringLiteral("fileSequencePatterns");
inline const QString KXCreatedPatternDefaultsKey = QStringLiteral("createdPatternDefaults");
inline const QString KXFilePatternVersionKey = QStringLiteral("filePatternVersion");

// The stored file-name lists of the standard user defaults (ignore, single-file and sequence
// patterns), their default entries by version and their predicates. A list is stored as an
// array of dictionaries with "caseSensitive" (always), "pattern" and "comment" (when set).
// The first use in a process brings the stored lists up to the latest defaults version.
namespace KXFilePatternPredicateFactory {

// 3: version 3 adds the Word and Excel extensions that "*.doc?" and "*.xsl?" miss.
int latestPatternVersion();
// The once-per-process upgrade, run by every operation below before it does its own work.
void initialize();
// What initialize runs: with "createdPatternDefaults" true, every version after the stored
// "filePatternVersion" (0 when absent) up to the latest is applied in ascending order (none
// for a stored version at or above the latest); else setDefaultPatterns.
void upgradeStoredPatterns();
// Both lists replaced by the defaults of every version; "createdPatternDefaults" true.
void setDefaultPatterns();
// Appends that version's default entries to the stored lists (no duplicate check) and records
// the version; a version without defaults only records itself.
void setDefaultPatternsForVersion(int version);
// An OR of "SELF like %@" (or "SELF like[c] %@" unless case-sensitive) with each stored pattern
// as a bound value, in list order; entries without pattern are left out; an empty list gives
// the OR of nothing, which matches nothing.
std::shared_ptr<const KPPredicate> predicateForDefaultsKey(const QString& key);
// The same over a list in hand.
std::shared_ptr<const KPPredicate> predicateForPatterns(const QList<KXFilePatternRef>& patterns);
void saveFilePatterns(const QList<KXFilePatternRef>& patterns, const QString& key);
// A new list; a missing key gives an empty one, an absent "caseSensitive" reads false.
QList<KXFilePatternRef> loadFilePatternsForDefaultsKey(const QString& key);

} // namespace KXFilePatternPredicateFactory
