// The start-up merge of a beta library, on the case's own XDG folders with scripted answers.

#include "app/shell/KXModelManagerBetaMechanism.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using Outcome = KXModelManagerBetaMechanism::Outcome;

// Scripted answers are registered under this text, and the recorded alert texts are compared with
// it character for character, so it has to change together with the text the merge shows.
const QString kKXBetaQuestion = QStringLiteral("Which Xandorack Libary would you like to use?");

// Creates missing parent folders first, so a case can name a deep path directly; an existing file
// is overwritten. The ASSERT returns only from this helper: the case is marked failed but keeps
// running.
void kxBetaWrite(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that is missing or cannot be opened reads as empty. Comparing with non-empty content
// therefore also proves that the file exists, while an expected empty result would prove nothing.
QByteArray kxBetaRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// S, B and the beta domain as a case lays them out, cleared before and after.
class KXBetaMerge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the two folders are asked for. Both paths are then kept as plain strings, so
        // a case that switches the provider later still has the folders computed here.
        KUPathUtility::setLibraryNameProvider([] { return QStringLiteral("Xandorack3"); });
        stable = KXModelManagerBetaMechanism::stableLibraryFolder();
        beta = KXModelManagerBetaMechanism::betaLibraryFolder();
        clear();
        auto presenter = std::make_unique<KPScriptedPresenter>();
        // The presenter's ownership moves to KPPresenter in the next step, so this raw pointer is
        // borrowed and must not be used once TearDown has installed nullptr.
        script = presenter.get();
        KPPresenter::install(std::move(presenter));
    }
    void TearDown() override
    {
        KPPresenter::install(nullptr);
        clear();
        KUPathUtility::setLibraryNameProvider(nullptr);
    }
    void clear()
    {
        // Removes the parent of the stable folder, not just the folder itself, because archives
        // such as stable + "_backup" are created beside it and would otherwise leak into the next
        // case.
        QDir(QFileInfo(stable).absolutePath()).removeRecursively();
        QFile::remove(KXModelManagerBetaMechanism::betaPreferencesPath());
        // The standard defaults are shared by the whole process, so settings are removed key by
        // key. A case that sets another key has to add it here.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("kxBetaSetting"));
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("kxStableSetting"));
    }
    // The content is a marker: "stable rows" or "beta rows" tells the checks which library a file
    // came from, whatever name it has by then.
    void makeStable() { kxBetaWrite(stable + QStringLiteral("/Xandorack3.kxdb"), "stable rows"); }
    void makeBeta()
    {
        kxBetaWrite(beta + QStringLiteral("/Xandorack3Beta2.kxdb"), "beta rows");
        kxBetaWrite(beta + QStringLiteral("/Xandorack3Beta2.kxdb-wal"), "beta log");
    }
    // The beta domain, written as the beta build's defaults would be.
    void makeBetaPreferences()
    {
        // A separate defaults object on the beta path, so kxBetaSetting reaches the running
        // defaults only if the merge brings it over.
        KPUserDefaults betaDefaults(KXModelManagerBetaMechanism::betaPreferencesPath());
        betaDefaults.setBool(true, QStringLiteral("kxBetaSetting"));
    }
    // The beta library under the stable name, with its companion file and its preferences.
    void expectBetaTookOver()
    {
        // Valid only for cases that also called makeBetaPreferences, since the last check needs
        // kxBetaSetting. The old database name must be gone from the stable folder, which tells a
        // rename from a copy.
        EXPECT_FALSE(QFileInfo::exists(beta));
        EXPECT_EQ(kxBetaRead(stable + QStringLiteral("/Xandorack3.kxdb")), "beta rows");
        EXPECT_EQ(kxBetaRead(stable + QStringLiteral("/Xandorack3.kxdb-wal")), "beta log");
        EXPECT_FALSE(QFileInfo::exists(stable + QStringLiteral("/Xandorack3Beta2.kxdb")));
        EXPECT_TRUE(KPUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("kxBetaSetting")));
    }
    QStringList alertTexts() const
    {
        QStringList texts;
        for (const auto& call : script->calls())
            texts << call.text;
        return texts;
    }

    QString stable;
    QString beta;
    KPScriptedPresenter* script = nullptr;
};
} // namespace

TEST_F(KXBetaMerge, WithoutABetaFolderNothingIsShownOrMoved)
{
    // First call with neither folder present, second with the stable one alone; both must pass
    // silently.
    EXPECT_EQ(KXModelManagerBetaMechanism::handleBeta(), Outcome::Continue);
    makeStable();
    EXPECT_EQ(KXModelManagerBetaMechanism::handleBeta(), Outcome::Continue);
    EXPECT_TRUE(script->calls().isEmpty());
    EXPECT_EQ(kxBetaRead(stable + QStringLiteral("/Xandorack3.kxdb")), "stable rows");
}

TEST_F(KXBetaMerge, OnlyTheBetaFolderBecomesTheStableOneWithoutAQuestion)
{
    makeBeta();
    makeBetaPreferences();
    // Put into the running defaults before the merge so that its disappearance can be seen
    // afterwards.
    KPUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("kxStableSetting"));
    EXPECT_EQ(KXModelManagerBetaMechanism::handleBeta(), Outcome::Continue);
    EXPECT_TRUE(script->calls().isEmpty());
    expectBetaTookOver();
    // The beta domain replaced the stable one as a whole, and the running defaults read it.
    EXPECT_FALSE(KPUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("kxStableSetting")));
}

TEST_F(KXBetaMerge, BothFoldersFollowTheChoice)
{
    struct Case
    {
        int answer;
        Outcome outcome;
        bool betaTakesOver;
    };
    const Case cases[] = {
        {KPAlertFirstButtonReturn, Outcome::Continue, true},   // "Use Beta Library"
        {KPAlertSecondButtonReturn, Outcome::Continue, false}, // "Use Stable Library"
        {KPAlertThirdButtonReturn, Outcome::Quit, false},      // "Quit"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each round needs a clean start. After the first answer a stable "_backup" exists and
        // kxBetaSetting is true; left in place, the first would break the "Quit" checks and the
        // second the "Use Stable Library" checks.
        clear();
        makeStable();
        makeBeta();
        makeBetaPreferences();
        script->answerAlert(kKXBetaQuestion, c.answer);
        EXPECT_EQ(KXModelManagerBetaMechanism::handleBeta(), c.outcome);
        // The scripted answer must have been consumed, so a merge that picked a library without
        // asking fails here.
        EXPECT_FALSE(script->hasUnusedAnswers());
        if (c.betaTakesOver) {
            expectBetaTookOver();
            // The library that was not chosen is archived, not deleted: its folder gets the suffix
            // "_backup" and the files inside keep their names.
            EXPECT_EQ(kxBetaRead(stable + QStringLiteral("_backup/Xandorack3.kxdb")), "stable rows");
        } else if (c.outcome == Outcome::Continue) {
            EXPECT_EQ(kxBetaRead(stable + QStringLiteral("/Xandorack3.kxdb")), "stable rows");
            EXPECT_EQ(kxBetaRead(beta + QStringLiteral("_backup/Xandorack3Beta2.kxdb")), "beta rows");
            EXPECT_FALSE(QFileInfo::exists(beta));
            EXPECT_FALSE(KPUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("kxBetaSetting")));
        } else {
            // Quitting leaves both libraries in place under their own names, with no archive made.
            EXPECT_EQ(kxBetaRead(stable + QStringLiteral("/Xandorack3.kxdb")), "stable rows");
            EXPECT_EQ(kxBetaRead(beta + QStringLiteral("/Xandorack3Beta2.kxdb")), "beta rows");
            EXPECT_FALSE(QFileInfo::exists(stable + QStringLiteral("_backup")));
        }
    }
    // clear() does not reset the script, so its calls add up over the loop: three rounds, one
    // question each.
    EXPECT_EQ(alertTexts(), QStringList(3, kKXBetaQuestion));
}

TEST_F(KXBetaMerge, ASecondMergeArchivesToTheNextFreeName)
{
    // "_backup" and "_backup 2" are both taken, so the stable library has to land in "_backup 3"
    // with the two older archives untouched.
    kxBetaWrite(stable + QStringLiteral("_backup/Xandorack3.kxdb"), "first archive");
    kxBetaWrite(stable + QStringLiteral("_backup 2/Xandorack3.kxdb"), "second archive");
    makeStable();
    makeBeta();
    script->answerAlert(kKXBetaQuestion, KPAlertFirstButtonReturn);
    EXPECT_EQ(KXModelManagerBetaMechanism::handleBeta(), Outcome::Continue);
    EXPECT_EQ(kxBetaRead(stable + QStringLiteral("_backup/Xandorack3.kxdb")), "first archive");
    EXPECT_EQ(kxBetaRead(stable + QStringLiteral("_backup 2/Xandorack3.kxdb")), "second archive");
    EXPECT_EQ(kxBetaRead(stable + QStringLiteral("_backup 3/Xandorack3.kxdb")), "stable rows");
    EXPECT_EQ(kxBetaRead(stable + QStringLiteral("/Xandorack3.kxdb")), "beta rows");
}

TEST_F(KXBetaMerge, AnUnfinishedRenameIsFinishedBeforeTheLibraryOpens)
{
    // What a merge left whose database rename failed after the beta folder had moved.
    kxBetaWrite(stable + QStringLiteral("/Xandorack3Beta2.kxdb"), "beta rows");
    // No beta folder exists here, so the merge has only the beta-named files inside the stable
    // folder to go by. The companion file must be renamed along with the database.
    kxBetaWrite(stable + QStringLiteral("/Xandorack3Beta2.kxdb-wal"), "beta log");
    makeBetaPreferences();
    EXPECT_EQ(KXModelManagerBetaMechanism::handleBeta(), Outcome::Continue);
    EXPECT_TRUE(script->calls().isEmpty());
    expectBetaTookOver();
}

TEST_F(KXBetaMerge, AFailedMoveShowsItsAlertAndEndsTheStart)
{
    // A plain file where the stable folder would go: the beta folder cannot move there.
    kxBetaWrite(stable, "not a folder");
    makeBeta();
    script->answerAlert(QStringLiteral("Could not migrate your Beta Library to the Stable Library"), KPAlertFirstButtonReturn);
    EXPECT_EQ(KXModelManagerBetaMechanism::handleBeta(), Outcome::Failed);
    // ASSERT rather than EXPECT, because the following lines index the first call and must not run
    // on an empty list.
    ASSERT_EQ(script->calls().size(), 1);
    EXPECT_EQ(script->calls()[0].alert.buttons, QStringList{QStringLiteral("Quit")});
    EXPECT_TRUE(script->calls()[0].alert.informativeText.contains(KXModelManagerBetaMechanism::supportEmailAddress()));
    // Left as the failed step left it.
    EXPECT_EQ(kxBetaRead(beta + QStringLiteral("/Xandorack3Beta2.kxdb")), "beta rows");
    EXPECT_EQ(kxBetaRead(stable), "not a folder");
}

TEST_F(KXBetaMerge, TheBetaBuildCopiesTheStableLibraryUnderItsOwnName)
{
    // A beta build: its own library folder is "Xandorack3Beta2".
    KUPathUtility::setLibraryNameProvider([] { return QStringLiteral("Xandorack3Beta2"); });
    // Read after the provider was switched, so it names the beta build's folder, while stable
    // still holds the path from SetUp.
    const QString own = KUPathUtility::applicationSupportFolder();
    makeStable();
    // A file in a subfolder shows that the copy takes in the whole library and not just the
    // database, which alone changes its name.
    kxBetaWrite(stable + QStringLiteral("/Logos/logo.png"), "logo");
    script->answerAlert(QStringLiteral("Welcome to the Xandorack Beta!"), KPAlertFirstButtonReturn);
    EXPECT_EQ(KXModelManagerBetaMechanism::copyMasterDatabaseToBetaLocation(), Outcome::Continue);
    EXPECT_EQ(kxBetaRead(own + QStringLiteral("/Xandorack3Beta2.kxdb")), "stable rows");
    EXPECT_EQ(kxBetaRead(own + QStringLiteral("/Logos/logo.png")), "logo");
    EXPECT_EQ(kxBetaRead(stable + QStringLiteral("/Xandorack3.kxdb")), "stable rows");
    EXPECT_FALSE(QFileInfo::exists(own + QStringLiteral(".partial")));
    // Once the beta folder exists nothing is asked again.
    EXPECT_EQ(KXModelManagerBetaMechanism::copyMasterDatabaseToBetaLocation(), Outcome::Continue);
    // Still one call after the second run: the welcome alert came from the first.
    EXPECT_EQ(script->calls().size(), 1);
}

namespace {
// The program's start in a child with XDG folders of its own ("xandorackStart" of the start-up
// tests: it prints "ALERT <text>" per alert and "STATUS <n>" when the start ended early).
struct KXBetaStartHome
{
    // Deleted with its contents when the object is destroyed, so the home must outlive both the
    // child and the checks that read its files.
    QTemporaryDir folder;
    QProcessEnvironment environment;
    KXBetaStartHome()
    {
        for (const char* name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            // Each folder is named after its variable; data() relies on this when it builds paths
            // below "XDG_DATA_HOME".
            const QString path = folder.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            // Owner-only access is what the XDG rules demand of the runtime folder; the others
            // simply get the same.
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            environment.insert(QString::fromLatin1(name), path);
        }
    }
    QString data(const QString& sub) const { return folder.filePath(QStringLiteral("XDG_DATA_HOME/Korvane/") + sub); }
};

// Returns what follows the prefix on each matching line, in output order: "STATUS 1" with the
// prefix "STATUS " gives "1".
QStringList kxBetaStartLines(const QByteArray& output, const QString& prefix)
{
    QStringList found;
    for (const QString& line : QString::fromLocal8Bit(output).split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            found << line.mid(prefix.size());
    return found;
}
} // namespace

TEST(KXBetaMergeAtStart, ARefusalOrAFailureEndsTheStartBeforeTheLibraryOpens)
{
    struct Case
    {
        const char* what;
        bool stableIsAFile;
        QString answer;
        int status;
    };
    const Case cases[] = {
        {"failed move", true, QStringLiteral("Could not migrate your Beta Library to the Stable Library=1000"), 1},
        {"quit", false, kKXBetaQuestion + QStringLiteral("=1002"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new home per round, so no clearing is needed between the two cases.
        KXBetaStartHome home;
        kxBetaWrite(home.data(QStringLiteral("Xandorack3Beta2/Xandorack3Beta2.kxdb")), "beta rows");
        if (c.stableIsAFile)
            kxBetaWrite(home.data(QStringLiteral("Xandorack3")), "not a folder");
        else
            kxBetaWrite(home.data(QStringLiteral("Xandorack3/Xandorack3.kxdb")), "stable rows");
        const KorvaneChildResult result =
            korvaneRunTestChild(QStringLiteral("xandorackStart"), {QStringLiteral("answer=") + c.answer}, home.environment);
        EXPECT_EQ(result.exitCode, c.status) << result.output.constData();
        // The exit code alone cannot tell "quit" from a normal end, as both could be 0. The STATUS
        // line appears only when the start ended early, and it must appear exactly once.
        EXPECT_EQ(kxBetaStartLines(result.output, QStringLiteral("STATUS ")), QStringList(QString::number(c.status)));
        EXPECT_EQ(kxBetaStartLines(result.output, QStringLiteral("ALERT ")).size(), 1) << result.output.constData();
        EXPECT_TRUE(kxBetaStartLines(result.output, QStringLiteral("UNEXPECTED ")).isEmpty()) << result.output.constData();
        // Nothing opened or changed the libraries.
        EXPECT_EQ(kxBetaRead(home.data(QStringLiteral("Xandorack3Beta2/Xandorack3Beta2.kxdb"))), "beta rows");
        if (c.stableIsAFile)
            EXPECT_EQ(kxBetaRead(home.data(QStringLiteral("Xandorack3"))), "not a folder");
        else
            EXPECT_EQ(kxBetaRead(home.data(QStringLiteral("Xandorack3/Xandorack3.kxdb"))), "stable rows");
    }
}
