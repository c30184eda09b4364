// The stored file-name lists: their defaults and versioned upgrade, read back from the defaults
// file with Python's plistlib, and their predicates checked against Python's fnmatchcase.
#include "platform/core/KPUserDefaults.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/media/KXFilePattern.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace FP = KXFilePatternPredicateFactory;

namespace {

// Runs the Python script with the JSON text on its input; its JSON output, or null.
QJsonDocument kxPython(const char* script, const QByteArray& input = {})
{
    // A Python that cannot be started gives a null document without a failure of its own, so the
    // callers' checks on the content have to catch it. A script that fails or times out also
    // reports its error output here.
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    if (!python.waitForStarted(10000))
        return {};
    python.write(input);
    // The scripts read their input to its end, so without closing the channel they would wait
    // until the timeout below.
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput());
}

// The pattern keys of the defaults file as plistlib reads them.
QJsonObject kxStoredLists()
{
    // The script gets the file's path as its input and copies just the keys that exist. A key
    // missing from the file is thus missing from the result and doesn't stop the script.
    static const char script[] = R"(
import json, plistlib, sys
with open(sys.stdin.read(), 'rb') as f:
    d = plistlib.load(f)
out = {k: d[k] for k in ('fileIgnorePatterns', 'fileSinglePatterns', 'createdPatternDefaults', 'filePatternVersion') if k in d}
print(json.dumps(out))
)";
    // The changes still pending reach the file first.
    KPUserDefaults::standardUserDefaults().synchronize();
    return kxPython(script, KPUserDefaults::standardUserDefaults().filePath().toUtf8()).object();
}

QStringList kxPatterns(const QJsonValue& list)
{
    QStringList out;
    for (const QJsonValue& entry : list.toArray())
        out.append(entry.toObject().value(QStringLiteral("pattern")).toString(QStringLiteral("<none>")));
    return out;
}

// Each case starts as on a first start: the four keys are removed from the defaults, whatever an
// earlier case stored there.
class KXFilePatterns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FP::initialize(); // the process's one upgrade runs before each case sets its state
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        for (const QString& key :
             {KXFileIgnorePatternsKey, KXFileSinglePatternsKey, KXCreatedPatternDefaultsKey, KXFilePatternVersionKey})
            defaults.removeObjectForKey(key);
    }
};

// One user entry per list, so that in the upgrade cases everything after the first entry must come
// from the upgrade.
const QStringList kKXUserIgnore{"*.bak"};
const QStringList kKXUserSingle{"*.ari"};

// Leaves the defaults as a program of the given version would have: the user's own lists, the mark
// that defaults were created, and the version. The mark matters, since without it the upgrade
// writes the full first lists as well.
void kxStoreUserLists(int version)
{
    FP::saveFilePatterns({KXFilePattern::patternWithPattern("*.bak", "Backups", true)}, KXFileIgnorePatternsKey);
    FP::saveFilePatterns({KXFilePattern::patternWithPattern("*.ari", "ARRIRAW frames", false)}, KXFileSinglePatternsKey);
    KPUserDefaults::standardUserDefaults().setBool(true, KXCreatedPatternDefaultsKey);
    KPUserDefaults::standardUserDefaults().setInteger(version, KXFilePatternVersionKey);
}

// What versions 1 to 3 append, in stored order. Version 1 also adds "*.cine" to the single list,
// which the upgrade table below spells out; versions 2 and 3 add nothing to the ignore list.
const QStringList kKXVersion1Ignore{"*.}CPOOL{_________GEMINI__444/*", "*.}STATUS{________GEMINI__444",
                                    "*}SANDBOX{________GEMINI__444/*", "*.NO_CLIPS_SAFE_EJECT_READ_ME.TXT"};
const QStringList kKXVersion2Single{"*.mov", "*.m4v", "*.mp4", "*.mxf", "*.r3d", "*.avi"};
const QStringList kKXVersion3Single{"*.doc", "*.xls", "*.xlsx"};

} // namespace

TEST_F(KXFilePatterns, FirstStartWritesEveryVersionsDefaults)
{
    // A new pattern version changes this number together with the sizes and positions below, so
    // they have to be adapted as one.
    EXPECT_EQ(FP::latestPatternVersion(), 3);
    FP::upgradeStoredPatterns();
    const QJsonObject stored = kxStoredLists();
    const QJsonArray ignore = stored.value("fileIgnorePatterns").toArray();
    const QJsonArray single = stored.value("fileSinglePatterns").toArray();
    // 15 first entries plus version 1's 4. The single list has 15 entries before version 2's 6 and
    // version 3's 3, which makes 24. The sizes are asserted because the indexing below relies on
    // them.
    ASSERT_EQ(ignore.size(), 19);
    ASSERT_EQ(single.size(), 24);
    EXPECT_EQ(stored.value("createdPatternDefaults"), QJsonValue(true));
    EXPECT_EQ(stored.value("filePatternVersion").toInt(), 3);
    EXPECT_EQ(ignore.first().toObject(),
              (QJsonObject{{"pattern", "*.DS_Store"}, {"comment", "Finder Thumbnails"}, {"caseSensitive", true}}));
    EXPECT_EQ(ignore[1].toObject().value("caseSensitive"), QJsonValue(false)); // "*.app/*"
    EXPECT_EQ(kxPatterns(ignore).mid(15), kKXVersion1Ignore);
    EXPECT_EQ(kxPatterns(single).mid(15, 6), kKXVersion2Single);
    EXPECT_EQ(kxPatterns(single).mid(21), kKXVersion3Single);
    // Version 3's entries begin at 21, so 22 is the second of them.
    EXPECT_EQ(single[22].toObject(),
              (QJsonObject{{"pattern", "*.xls"}, {"comment", "Microsoft Excel Files"}, {"caseSensitive", false}}));
    for (const QJsonValue& entry : single)
        EXPECT_FALSE(entry.toObject().value("caseSensitive").toBool());
}

TEST_F(KXFilePatterns, AnUpgradeAppendsTheLaterVersionsAfterTheUsersEntries)
{
    struct Case
    {
        // The version found in the defaults; the upgrade adds the entries of the versions above
        // it. From 0 come versions 1, 2 and 3, from 2 only version 3.
        int storedVersion;
        QStringList ignore, single;
    };
    const Case cases[] = {
        {0, kKXUserIgnore + kKXVersion1Ignore, kKXUserSingle + QStringList{"*.cine"} + kKXVersion2Single + kKXVersion3Single},
        {2, kKXUserIgnore, kKXUserSingle + kKXVersion3Single},
        {3, kKXUserIgnore, kKXUserSingle},
        {4, kKXUserIgnore, kKXUserSingle}, // a later program's version: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedVersion);
        // Saving replaces both lists, so nothing appended for one case is left for the next.
        kxStoreUserLists(c.storedVersion);
        FP::upgradeStoredPatterns();
        const QJsonObject stored = kxStoredLists();
        EXPECT_EQ(kxPatterns(stored.value("fileIgnorePatterns")), c.ignore);
        EXPECT_EQ(kxPatterns(stored.value("fileSinglePatterns")), c.single);
        // The stored number rises to 3 but isn't lowered: 0 and 2 become 3, while 4 stays 4.
        EXPECT_EQ(stored.value("filePatternVersion").toInt(), std::max(c.storedVersion, 3));
        EXPECT_EQ(stored.value("fileIgnorePatterns").toArray().first().toObject().value("comment"), QJsonValue("Backups"));
    }
}

TEST_F(KXFilePatterns, AVersionWithoutDefaultsOnlyRecordsItselfAndEntriesWithoutPatternAreKept)
{
    kxStoreUserLists(3);
    // Version 5 has no entries of its own. The call still records the number, though it is above
    // the latest known version, and leaves both lists as they were.
    FP::setDefaultPatternsForVersion(5);
    QJsonObject stored = kxStoredLists();
    EXPECT_EQ(stored.value("filePatternVersion").toInt(), 5);
    EXPECT_EQ(kxPatterns(stored.value("fileIgnorePatterns")), kKXUserIgnore);
    EXPECT_EQ(kxPatterns(stored.value("fileSinglePatterns")), kKXUserSingle);

    // An entry without pattern (or comment) is stored without the key, read back as null, and
    // matches nothing, not even the empty path.
    FP::saveFilePatterns({KXFilePattern::patternWithPattern(QString(), QString(), true),
                          KXFilePattern::patternWithPattern("*.mov", QString(), false)},
                         KXFileSinglePatternsKey);
    stored = kxStoredLists();
    // The whole object is compared, so an empty "pattern" or "comment" written in place of a
    // missing one would show.
    EXPECT_EQ(stored.value("fileSinglePatterns").toArray().first().toObject(), (QJsonObject{{"caseSensitive", true}}));
    const QList<KXFilePatternRef> loaded = FP::loadFilePatternsForDefaultsKey(KXFileSinglePatternsKey);
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_TRUE(loaded[0]->pattern().isNull());
    EXPECT_TRUE(loaded[1]->comment().isNull());
    EXPECT_FALSE(loaded[1]->caseSensitive());
    const KPPredicateRef predicate = FP::predicateForDefaultsKey(KXFileSinglePatternsKey);
    // The list holds the entry without pattern and a case-insensitive "*.mov". The second matches
    // "A.MOV"; the empty path shows that the first doesn't act as an empty pattern.
    EXPECT_TRUE(predicate->evaluateWithObject(QStringLiteral("A.MOV")));
    EXPECT_FALSE(predicate->evaluateWithObject(QString()));
    EXPECT_FALSE(predicate->evaluateWithObject(QStringLiteral("notes.txt")));

    // An empty list, or a missing key, matches nothing.
    FP::saveFilePatterns({}, KXFileSinglePatternsKey);
    EXPECT_FALSE(FP::predicateForDefaultsKey(KXFileSinglePatternsKey)->evaluateWithObject(QStringLiteral("a")));
    EXPECT_FALSE(FP::predicateForDefaultsKey(QStringLiteral("noSuchPatterns"))->evaluateWithObject(QStringLiteral("a")));
    EXPECT_TRUE(FP::loadFilePatternsForDefaultsKey(QStringLiteral("noSuchPatterns")).isEmpty());
}

TEST_F(KXFilePatterns, PatternsMatchAsPythonsFnmatchcaseDoes)
{
    // Each default pattern against each path, case folded on both sides for the patterns that
    // are not case-sensitive; Python's answers are the reference.
    FP::setDefaultPatterns();
    QList<KXFilePatternRef> patterns = FP::loadFilePatternsForDefaultsKey(KXFileIgnorePatternsKey);
    patterns += FP::loadFilePatternsForDefaultsKey(KXFileSinglePatternsKey);
    // Several paths differ from a neighbour just in case or by one letter, such as ".DS_Store" and
    // ".ds_store" or "notes.doc" and "notes.docx", which is where folding or anchoring mistakes
    // show.
    const QStringList paths{"/Volumes/A001/.DS_Store",
                            "/Volumes/A001/.ds_store",
                            "DCIM/IMG_0001.JPG",
                            "notes.docx",
                            "notes.doc",
                            "budget.xls",
                            "budget.XLSX",
                            "a/b.app/c",
                            "x.kvncopy/y",
                            "X.KVNCOPY/y",
                            "A001/.Spotlight-V100/Store",
                            "clip.mov",
                            "c.xsl1",
                            "plain"};
    QJsonArray cases;
    QList<bool> ours;
    for (const KXFilePatternRef& pattern : patterns)
        for (const QString& path : paths) {
            // Both lists grow in the same order, so entry i of Python's answer belongs to entry i
            // of ours. Testing one pattern at a time lets a mismatch name its pattern and path.
            cases.append(QJsonArray{pattern->pattern(), pattern->caseSensitive(), path});
            ours.append(FP::predicateForPatterns({pattern})->evaluateWithObject(path));
        }
    static const char script[] = R"(
import fnmatch, json, sys
cases = json.load(sys.stdin)
print(json.dumps([fnmatch.fnmatchcase(p, pat) if cs else fnmatch.fnmatchcase(p.lower(), pat.lower()) for pat, cs, p in cases]))
)";
    const QJsonArray expected = kxPython(script, QJsonDocument(cases).toJson()).array();
    // A script that could not run gives an empty array and stops here, before the loop reads
    // answers that don't exist.
    ASSERT_EQ(expected.size(), cases.size());
    int matches = 0;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(ours[i], expected[i].toBool()) << QJsonDocument(cases[i].toArray()).toJson().toStdString();
        matches += ours[i];
    }
    // Both sides answering false throughout would agree as well, so a minimum of real matches is
    // required.
    EXPECT_GT(matches, 10);

    // The lists as the scan uses them.
    const KPPredicateRef ignore = FP::predicateForDefaultsKey(KXFileIgnorePatternsKey);
    const KPPredicateRef single = FP::predicateForDefaultsKey(KXFileSinglePatternsKey);
    EXPECT_TRUE(ignore->evaluateWithObject(QStringLiteral("/card/.DS_Store")));
    EXPECT_FALSE(ignore->evaluateWithObject(QStringLiteral("/card/.ds_store")));
    EXPECT_TRUE(ignore->evaluateWithObject(QStringLiteral("/card/x.kvncopy/part")));
    EXPECT_FALSE(ignore->evaluateWithObject(QStringLiteral("/card/CLIPS/A001C001.mov")));
    // A pattern has to cover the whole path, so "*.doc" doesn't take "notes.docx"; another entry
    // must do that.
    for (const char* path : {"IMG_0001.JPG", "notes.doc", "notes.docx", "budget.xls", "budget.xlsx"})
        EXPECT_TRUE(single->evaluateWithObject(QString::fromLatin1(path))) << path;
    // A numbered frame of an image sequence must not count as a single file.
    EXPECT_FALSE(single->evaluateWithObject(QStringLiteral("A001C003_0000001.dpx")));
}
