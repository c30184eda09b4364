/*
 * Keeps lists of file-name patterns in the user defaults and turns them into predicates that match
 * a name against any entry. A pattern object guards its three values with a mutex and reports
 * changes through key-value coding. Built-in entries carry a version number, and the first use in
 * a process appends those newer than the stored version, or writes both default lists from scratch
 * when none were ever created. The public functions that touch stored lists go through initialize
 * first and then call file-local helpers, which never call initialize themselves.
 */
#include "shared/media/KXFilePattern.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/predicates/KPPredicate.h"

#include <QVariantList>
#include <QVariantMap>

KP_REGISTER_CLASS(KXFilePattern, KPObject);

KXFilePattern::KXFilePattern(const QString& pattern, const QString& comment, bool caseSensitive)
    : mPattern(pattern), mComment(comment), mCaseSensitive(caseSensitive)
{
}

// Each known key goes through its getter, so the read happens under the mutex; other keys fall
// through to KPObject. No lock may be held here, because the getters take the non-recursive mutex
// themselves.
QVariant KXFilePattern::valueForKey(const QString& key) const
{
    if (key == QLatin1String("pattern"))
        return pattern();
    if (key == QLatin1String("comment"))
        return comment();
    if (key == QLatin1String("caseSensitive"))
        return caseSensitive();
    return KPObject::valueForKey(key);
}

void KXFilePattern::setValueForKey(const QVariant& value, const QString& key)
{
    // A null value is stored as a null string, not as empty text, because null is what marks an
    // entry without pattern or comment when it is saved or made into a predicate. For
    // "caseSensitive" a null value reads as false.
    if (key == QLatin1String("pattern"))
        setPattern(value.isNull() ? QString() : value.toString());
    else if (key == QLatin1String("comment"))
        setComment(value.isNull() ? QString() : value.toString());
    else if (key == QLatin1String("caseSensitive"))
        setCaseSensitive(value.toBool());
    else
        KPObject::setValueForKey(value, key);
}

std::shared_ptr<KXFilePattern> KXFilePattern::patternWithPattern(const QString& pattern, const QString& comment,
                                                                 bool caseSensitive)
{
    return std::make_shared<KXFilePattern>(pattern, comment, caseSensitive);
}

// Returns a copy taken under the lock, so the caller can keep it while another thread sets a new
// pattern. Each getter locks on its own: two calls in a row are two separate snapshots, not one
// consistent pair.
QString KXFilePattern::pattern() const
{
    std::lock_guard lock(mMutex);
    return mPattern;
}

void KXFilePattern::setPattern(const QString& pattern)
{
    // The lock is taken inside the change block and ends with it. Anything changeValueForKey runs
    // around the block can therefore call pattern() without deadlocking on the same mutex; locking
    // outside the call would break that.
    changeValueForKey(QStringLiteral("pattern"), [&] {
        std::lock_guard lock(mMutex);
        mPattern = pattern;
    });
}

QString KXFilePattern::comment() const
{
    std::lock_guard lock(mMutex);
    return mComment;
}

void KXFilePattern::setComment(const QString& comment)
{
    changeValueForKey(QStringLiteral("comment"), [&] {
        std::lock_guard lock(mMutex);
        mComment = comment;
    });
}

bool KXFilePattern::caseSensitive() const
{
    std::lock_guard lock(mMutex);
    return mCaseSensitive;
}

void KXFilePattern::setCaseSensitive(bool caseSensitive)
{
    changeValueForKey(QStringLiteral("caseSensitive"), [&] {
        std::lock_guard lock(mMutex);
        mCaseSensitive = caseSensitive;
    });
}

namespace {

// A row of the built-in tables. The version is the defaults version that introduced the row: an
// upgrade picks rows by exact version, so an entry added under an old number never reaches a user
// who is already past it.
struct KXDefaultPattern
{
    int version;
    const char* pattern;
    const char* comment;
    bool caseSensitive;
};

const KXDefaultPattern kKXDefaultIgnorePatterns[] = {
    {0, "*.DS_Store", "Finder Thumbnails", true},
    {0, "*.app/*", "Application Bundles", false},
    {0, "*.kvncopy/*", "Korvane Copy Bundles", true},
    {0, "*.fcpuser", "Final Cut Pro Internals", true},
    {0, "*.fcplock", "Final Cut Pro Internals", true},
    {0, "*.fseventsd/*", "Mac OS X Internals", true},
    {0, "*/.VolumeIcon.icns", "Mac OS X Volume Icons", true},
    {0, "*.Trashes/*", "Mac OS X Disk Trash", true},
    {0, "*.background/*", "Mac OS X Internals", true},
    {0, "*.hotfiles.btree", "Mac OS X Internals", true},
    {0, "*.localized", "Mac OS X Internals", true},
    {0, "*/.DocumentRevisions-V100/*", "Mac OS X Internals", true},
    {0, "*/.Spotlight-V100/*", "Mac OS X Internals", true},
    {0, "*/.apdisk", "Time Machine Internals", true},
    {0, "*.TemporaryItems/*", "Time Machine Internals", true},
    {1, "*.}CPOOL{_________GEMINI__444/*", "Gemini Internals", true},
    {1, "*.}STATUS{________GEMINI__444", "Gemini Internals", true},
    {1, "*}SANDBOX{________GEMINI__444/*", "Gemini Internals", true},
    {1, "*.NO_CLIPS_SAFE_EJECT_READ_ME.TXT", "Gemini Internals", true},
};

// All rows ignore case, so "*.jpg" also takes "IMG_0001.JPG".
const KXDefaultPattern kKXDefaultSinglePatterns[] = {
    {0, "*.jpg", "JPEG Images", false},
    {0, "*.png", "PNG Images", false},
    {0, "*.thm", "Thumbnail Images", false},
    {0, "*.tar", "Compressed Files", false},
    {0, "*.pdf", "PDF Documents", false},
    {0, "*.txt", "Plain Text Files", false},
    {0, "*.zip", "Compressed Files", false},
    {0, "*.xsl?", "Microsoft Excel Files", false},
    {0, "*.doc?", "Microsoft Word Files", false},
    {0, "*.pages", "Apple Pages Files", false},
    {0, "*.numbers", "Apple Numbers Files", false},
    {0, "*.key", "Apple Keynote Files", false},
    {0, "*.xml", "Structured Text Files", false},
    {0, "*.wav", "Waveform Audio Files", false},
    {1, "*.cine", "Phantom Cine Files", false},
    {2, "*.mov", "QuickTime Files", false},
    {2, "*.m4v", "QuickTime Files", false},
    {2, "*.mp4", "QuickTime Files", false},
    {2, "*.mxf", "MXF Files", false},
    {2, "*.r3d", "RED RAW Files", false},
    {2, "*.avi", "Movie Files", false},
    // "*.xsl?" matches no Excel file and "*.doc?" needs a character after ".doc": without these,
    // numbered office documents would be taken for image sequences.
    {3, "*.doc", "Microsoft Word Files", false},
    {3, "*.xls", "Microsoft Excel Files", false},
    {3, "*.xlsx", "Microsoft Excel Files", false},
};

const QString kKXPatternEntryKey = QStringLiteral("pattern");
const QString kKXCommentEntryKey = QStringLiteral("comment");
const QString kKXCaseSensitiveEntryKey = QStringLiteral("caseSensitive");

// Builds new objects on each call, so changing a loaded pattern does not touch the stored list
// until it is saved again.
QList<KXFilePatternRef> kxLoadPatterns(const QString& key)
{
    QList<KXFilePatternRef> patterns;
    for (const QVariant& value : KPUserDefaults::standardUserDefaults().arrayForKey(key)) {
        // A value that is not a dictionary becomes an empty map and so an entry with null pattern,
        // null comment and case ignored. It keeps its place in the list but adds nothing to a
        // predicate.
        const QVariantMap entry = value.toMap();
        const QVariant text = entry.value(kKXPatternEntryKey);
        const QVariant comment = entry.value(kKXCommentEntryKey);
        patterns.append(KXFilePattern::patternWithPattern(text.isValid() ? text.toString() : QString(),
                                                          comment.isValid() ? comment.toString() : QString(),
                                                          entry.value(kKXCaseSensitiveEntryKey).toBool()));
    }
    return patterns;
}

// Replaces the whole list under the key. Null pointers are dropped, so the stored list can be
// shorter than the one passed in.
void kxSavePatterns(const QList<KXFilePatternRef>& patterns, const QString& key)
{
    QVariantList entries;
    entries.reserve(patterns.size());
    for (const KXFilePatternRef& pattern : patterns) {
        if (!pattern)
            continue;
        QVariantMap entry{{kKXCaseSensitiveEntryKey, pattern->caseSensitive()}};
        // Null text is left out instead of being written as an empty string; kxLoadPatterns turns
        // the missing key back into a null string, so "no pattern" survives the round trip.
        if (const QString text = pattern->pattern(); !text.isNull())
            entry.insert(kKXPatternEntryKey, text);
        if (const QString comment = pattern->comment(); !comment.isNull())
            entry.insert(kKXCommentEntryKey, comment);
        entries.append(entry);
    }
    KPUserDefaults::standardUserDefaults().setObject(entries, key);
}

// Appends one version's rows behind what is stored, so the user's own entries stay and keep their
// order. The array size is deduced from the table, which can grow without a count to maintain.
template <std::size_t N> void kxAppendDefaults(const KXDefaultPattern (&defaults)[N], int version, const QString& key)
{
    QList<KXFilePatternRef> patterns;
    for (const KXDefaultPattern& entry : defaults)
        if (entry.version == version)
            patterns.append(KXFilePattern::patternWithPattern(QString::fromUtf8(entry.pattern),
                                                              QString::fromUtf8(entry.comment), entry.caseSensitive));
    // Without rows for this version the stored list is not rewritten at all.
    if (patterns.isEmpty())
        return;
    QList<KXFilePatternRef> stored = kxLoadPatterns(key);
    stored.append(patterns);
    kxSavePatterns(stored, key);
}

// Versions have to be applied in ascending order, because the number written last is the point
// from which the next upgrade goes on.
void kxSetDefaultPatternsForVersion(int version)
{
    kxAppendDefaults(kKXDefaultIgnorePatterns, version, KXFileIgnorePatternsKey);
    kxAppendDefaults(kKXDefaultSinglePatterns, version, KXFileSinglePatternsKey);
    // Recorded after both lists, so a version counts as applied only once its entries have been
    // handed to the defaults.
    KPUserDefaults::standardUserDefaults().setInteger(version, KXFilePatternVersionKey);
}

void kxSetDefaultPatterns()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The lists must be emptied first, since the loop below only appends. Starting empty, the
    // ignore list ends with 15 + 4 = 19 entries and the single-file list with 14 + 1 + 6 + 3 = 24.
    // The sequence list is not touched.
    defaults.removeObjectForKey(KXFileIgnorePatternsKey);
    defaults.removeObjectForKey(KXFileSinglePatternsKey);
    for (int version = 0; version <= KXFilePatternPredicateFactory::latestPatternVersion(); ++version)
        kxSetDefaultPatternsForVersion(version);
    // Set last: if seeding stops halfway, the flag is still false and the next process starts
    // again from emptied lists.
    defaults.setBool(true, KXCreatedPatternDefaultsKey);
}

} // namespace

int KXFilePatternPredicateFactory::latestPatternVersion()
{
    // Has to rise together with the highest version in the tables, or the upgrade loops stop
    // before the new rows.
    return 3;
}

void KXFilePatternPredicateFactory::initialize()
{
    // Other threads arriving during the upgrade wait until it is done. The function run here must
    // not reach initialize again, as re-entering call_once on the same flag deadlocks; that is why
    // it uses the file-local helpers.
    static std::once_flag once;
    std::call_once(once, upgradeStoredPatterns);
}

void KXFilePatternPredicateFactory::upgradeStoredPatterns()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    if (!defaults.boolForKey(KXCreatedPatternDefaultsKey)) {
        kxSetDefaultPatterns();
        return;
    }
    const qint64 stored = defaults.integerForKey(KXFilePatternVersionKey);
    // With version 1 stored, the loop applies 2 and 3: six movie formats, then three office
    // extensions, all in the single-file list. With 3 stored it starts at 4 and does nothing.
    for (qint64 version = stored + 1; version <= latestPatternVersion(); ++version)
        kxSetDefaultPatternsForVersion(int(version));
}

void KXFilePatternPredicateFactory::setDefaultPatterns()
{
    initialize();
    kxSetDefaultPatterns();
}

void KXFilePatternPredicateFactory::setDefaultPatternsForVersion(int version)
{
    initialize();
    kxSetDefaultPatternsForVersion(version);
}

std::shared_ptr<const KPPredicate> KXFilePatternPredicateFactory::predicateForPatterns(const QList<KXFilePatternRef>& patterns)
{
    QList<KPPredicateRef> subpredicates;
    for (const KXFilePatternRef& pattern : patterns) {
        // Read once, so the null test and the value bound below are the same string even if
        // another thread changes the pattern meanwhile. A null pointer counts as an entry without
        // pattern, which also makes the later dereference valid.
        const QString text = pattern ? pattern->pattern() : QString();
        if (text.isNull())
            continue;
        // The pattern is an argument of the format, a value of the comparison: never read as
        // predicate text.
        subpredicates.append(KPPredicate::predicateWithFormat(
            pattern->caseSensitive() ? QStringLiteral("SELF like %@") : QStringLiteral("SELF like[c] %@"), {text}));
    }
    return KPCompoundPredicate::orPredicateWithSubpredicates(subpredicates);
}

std::shared_ptr<const KPPredicate> KXFilePatternPredicateFactory::predicateForDefaultsKey(const QString& key)
{
    return predicateForPatterns(loadFilePatternsForDefaultsKey(key));
}

void KXFilePatternPredicateFactory::saveFilePatterns(const QList<KXFilePatternRef>& patterns, const QString& key)
{
    // The upgrade has to come before the save. On defaults never set up, it removes the ignore and
    // single-file lists, so running it afterwards would discard a list just saved under either
    // key.
    initialize();
    kxSavePatterns(patterns, key);
}

QList<KXFilePatternRef> KXFilePatternPredicateFactory::loadFilePatternsForDefaultsKey(const QString& key)
{
    initialize();
    return kxLoadPatterns(key);
}
