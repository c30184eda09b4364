/*
 * Settles which library folder and preferences are used when a beta version's data lies beside the
 * stable version's. handleBeta() checks which folders exist: it moves a lone beta folder to the
 * stable place, or asks the user when both exist and archives the one not chosen.
 * copyMasterDatabaseToBetaLocation() goes the other way and offers a new beta a copy of the stable
 * library. The result tells the caller to continue, to quit at the user's wish, or that a step
 * failed and an alert was shown. Both move or copy database files, so they must run before the
 * library is opened.
 */
#include "app/shell/KXModelManagerBetaMechanism.h"

#include "app/shell/KXAppLog.h"
#include "datastore/KDMigrationPanelController.h"
#include "logging/KULogger.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// Used only to find the stable folder from a beta build. Elsewhere the stable folder is the
// running application's own support folder.
const QString kKXStableLibraryName = QStringLiteral("Xandorack3");
const QString kKXBetaLibraryName = QStringLiteral("Xandorack3Beta2");
// The database file carries its library's name, so moving a folder between the two places also
// means renaming the file inside it.
const QString kKXStableDatabaseName = QStringLiteral("Xandorack3.kxdb");
const QString kKXBetaDatabaseName = QStringLiteral("Xandorack3Beta2.kxdb");
const QString kKXBetaPreferencesName = QStringLiteral("com.korvane.Xandorack3Beta2.plist");
const QString kKXSupportEmailKey = QStringLiteral("supportEmailAddress");
const QString kKXDefaultSupportEmail = QStringLiteral("support@korvane.com");
// SQLite's companions of a database file, which travel with it.
const QStringList kKXDatabaseSidecars = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

// Failures are logged at level 0 and progress at level 1. The caller data is fixed, so messages
// from the helpers and from the copy to the beta location also appear under handleBeta.
void kxBetaLog(const QString& message, bool failure)
{
    KULogger::logMessage(
        message, failure ? 0 : 1, failure ? QStringLiteral("error") : QStringLiteral("info"), KXAppLogModule,
        kuCallerMetaData("static KXModelManagerBetaMechanism::Outcome KXModelManagerBetaMechanism::handleBeta()",
                         "handleBeta", nullptr));
}

QString kxSupportLine()
{
    return kpFormat("Please contact %@ for further assistance.", KXModelManagerBetaMechanism::supportEmailAddress());
}

// Blocks until the alert is dismissed. Its Quit button does not end the application: the caller
// returns Failed, and whoever receives that has to act on it.
void kxShowFailureAlert(const QString& message)
{
    KPAlert alert;
    alert.messageText = message;
    alert.informativeText = kxSupportLine();
    alert.buttons = {QStringLiteral("Quit")};
    alert.style = KPAlertStyle::Informational;
    KPPresenter::shared().runModalAlert(alert);
}

// Logs the failure and shows its alert; answers Failed.
KXModelManagerBetaMechanism::Outcome kxFail(const QString& logFormat, const QString& reason, const QString& alert)
{
    // Logged before the modal alert, so the record exists even if the application is ended while
    // the alert is up. The reason with its paths goes to the log only; the user sees the general
    // message.
    kxBetaLog(kpFormat(logFormat, reason), true);
    kxShowFailureAlert(alert);
    return KXModelManagerBetaMechanism::Outcome::Failed;
}

// Works for a file or a whole folder. An existing target is refused and left as it is, so callers
// must clear or archive the target first. The reason is written only on failure.
bool kxMove(const QString& from, const QString& to, QString* reason)
{
    if (QFileInfo::exists(to)) {
        *reason = kpFormat("\"%@\" already exists", to);
        return false;
    }
    if (!QDir().rename(from, to)) {
        *reason = kpFormat("\"%@\" could not be moved to \"%@\"", from, to);
        return false;
    }
    return true;
}

// Renames the database file inside the folder with its companions; the main file last, so that
// a failure leaves the old name (which the next start finishes renaming).
bool kxRenameDatabase(const QString& folder, const QString& from, const QString& to, QString* reason)
{
    // A write-ahead log holds changes not yet in the main file, and SQLite finds it by the
    // database's name, so "Xandorack3Beta2.kxdb-wal" has to become "Xandorack3.kxdb-wal". Missing
    // companions are skipped, which also lets a second attempt pass over those already renamed.
    const QDir dir(folder);
    for (const QString& suffix : kKXDatabaseSidecars) {
        if (QFileInfo::exists(dir.filePath(from + suffix)) &&
            !kxMove(dir.filePath(from + suffix), dir.filePath(to + suffix), reason))
            return false;
    }
    // The main file is required: if it is missing, the rename fails and so does the whole step.
    return kxMove(dir.filePath(from), dir.filePath(to), reason);
}

// The beta domain's content replaces the stable domain's file in one rename; then the running
// defaults read it. A missing beta domain changes nothing.
bool kxTakeOverBetaPreferences(QString* reason)
{
    // The beta file is only read and stays where it is.
    const QString beta = KXModelManagerBetaMechanism::betaPreferencesPath();
    if (!QFileInfo::exists(beta))
        return true;
    QFile source(beta);
    if (!source.open(QIODevice::ReadOnly)) {
        *reason = kpFormat("\"%@\" could not be read", beta);
        return false;
    }
    const QByteArray content = source.readAll();
    // The running defaults' pending changes are written first: the beta domain replaces them too.
    KPUserDefaults::standardUserDefaults().synchronize();
    const QString stable = KXModelManagerBetaMechanism::stablePreferencesPath();
    QDir().mkpath(QFileInfo(stable).absolutePath());
    QSaveFile target(stable);
    // The tests run in order: a short write counts as a failure and is not committed. QSaveFile
    // writes to a temporary file, so until commit() succeeds the stable preferences keep their old
    // content.
    if (!target.open(QIODevice::WriteOnly) || target.write(content) != content.size() || !target.commit()) {
        *reason = kpFormat("\"%@\" could not be written", stable);
        return false;
    }
    KPUserDefaults::standardUserDefaults().synchronize();
    return true;
}

// Steps 4 and 5 of the beta choice: the database under the stable name, the beta preferences
// taken over.
KXModelManagerBetaMechanism::Outcome kxFinishBetaTakeOver(const QString& stable)
{
    // Expects the beta folder to be at the stable path already, with its database still under the
    // beta name. The database comes first; the preferences are replaced only once it has its new
    // name.
    kxBetaLog(QStringLiteral("Renaming the copied database file to match new name"), false);
    QString reason;
    if (!kxRenameDatabase(stable, kKXBetaDatabaseName, kKXStableDatabaseName, &reason))
        return kxFail(QStringLiteral("moving beta library to master library failed: %@"), reason,
                      QStringLiteral("Could not use your beta Library"));
    if (!kxTakeOverBetaPreferences(&reason))
        return kxFail(QStringLiteral("moving beta library to master library failed: %@"), reason,
                      QStringLiteral("Could not use your beta Library"));
    return KXModelManagerBetaMechanism::Outcome::Continue;
}

// A copy of the folder's tree; false at the first file that cannot be copied.
bool kxCopyFolder(const QString& from, const QString& to)
{
    // Creates the top folder even when the source is empty. The iterator does not return the
    // source folder itself.
    if (!QDir().mkpath(to))
        return false;
    // Hidden and system entries are asked for explicitly; without those flags the iterator would
    // leave them out and the copy would be incomplete.
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        const QString path = it.next();
        // The path below the source is kept below the target: "from/A/b" becomes "to/A/b".
        const QString target = QDir(to).filePath(source.relativeFilePath(path));
        const QFileInfo info = it.fileInfo();
        // Only real folders are created here. Links go to QFile::copy() with the files, which does
        // not overwrite an existing target, so the destination should start out empty.
        if (info.isDir() && !info.isSymLink()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}
} // namespace

// The running build's own folder. In a beta build this is the beta library, which
// copyMasterDatabaseToBetaLocation() relies on.
QString KXModelManagerBetaMechanism::stableLibraryFolder()
{
    return KUPathUtility::applicationSupportFolder();
}

// A sibling of the stable folder: only the last path component is replaced. Both folders thus
// share a parent, and a move between them is a plain rename.
QString KXModelManagerBetaMechanism::betaLibraryFolder()
{
    return QFileInfo(stableLibraryFolder()).dir().filePath(kKXBetaLibraryName);
}

QString KXModelManagerBetaMechanism::stablePreferencesPath()
{
    return KPUserDefaults::standardUserDefaults().filePath();
}

QString KXModelManagerBetaMechanism::betaPreferencesPath()
{
    return QFileInfo(stablePreferencesPath()).dir().filePath(kKXBetaPreferencesName);
}

// Finds a name that does not exist yet, so earlier archives are kept. The first is "_backup" and
// numbering starts at 2: if "_backup" and "_backup 2" exist, the answer ends in "_backup 3".
// Nothing is created, so the name should be used at once.
QString KXModelManagerBetaMechanism::freeArchivePath(const QString& folder)
{
    const QString first = folder + QStringLiteral("_backup");
    if (!QFileInfo::exists(first))
        return first;
    for (int number = 2;; ++number) {
        const QString candidate = kpFormat("%@_backup %i", folder, number);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// An address stored in the user defaults takes precedence; an empty value falls back to the
// built-in one.
QString KXModelManagerBetaMechanism::supportEmailAddress()
{
    const QString address = KPUserDefaults::standardUserDefaults().stringForKey(kKXSupportEmailKey);
    return address.isEmpty() ? kKXDefaultSupportEmail : address;
}

KXModelManagerBetaMechanism::Outcome KXModelManagerBetaMechanism::handleBeta()
{
    return moveBetaDatabaseBackToMaster();
}

// The two folder checks give the cases. No beta folder: continue, after finishing an interrupted
// merge if there is one. Beta only: move it into place without asking. Both: the user chooses.
KXModelManagerBetaMechanism::Outcome KXModelManagerBetaMechanism::moveBetaDatabaseBackToMaster()
{
    const QString stable = stableLibraryFolder();
    const QString beta = betaLibraryFolder();
    // Only folders count, so a plain file with one of these names is treated as no library.
    const bool stableExists = QFileInfo(stable).isDir();
    const bool betaExists = QFileInfo(beta).isDir();
    if (!betaExists) {
        // An earlier merge that moved the beta folder but could not rename its database: finish
        // it, or the library would open empty beside the user's data.
        const QDir dir(stable);
        // All three conditions are needed: a stable database already in place must not be
        // replaced, and without a beta database there is nothing to rename.
        if (stableExists && !dir.exists(kKXStableDatabaseName) && dir.exists(kKXBetaDatabaseName))
            return kxFinishBetaTakeOver(stable);
        return Outcome::Continue;
    }
    QString reason;
    if (!stableExists) {
        kxBetaLog(QStringLiteral("Moving beta library to master location"), false);
        // A rename does not create missing parent folders, so the parent is made first.
        QDir().mkpath(QFileInfo(stable).absolutePath());
        if (!kxMove(beta, stable, &reason))
            return kxFail(QStringLiteral("moving beta to stable library failed: %@"), reason,
                          QStringLiteral("Could not migrate your Beta Library to the Stable Library"));
        return kxFinishBetaTakeOver(stable);
    }

    KPAlert question;
    question.messageText = QStringLiteral("Which Xandorack Libary would you like to use?");
    question.informativeText =
        QStringLiteral("With the last beta version, Xandorack created separate Libraries for the Stable version "
                       "(3.1.x) and the Beta version (3.2).\nSince now the Beta period has finished you can choose "
                       "which Library you want to use from now on. The other Library will be archived, so you can "
                       "recover the other library later on.\n\n") +
        kpFormat("If you have any questions, please contact %@.", supportEmailAddress());
    // The order of the buttons fixes the return codes tested below: the first is the beta library,
    // the second the stable one.
    question.buttons = {QStringLiteral("Use Beta Library"), QStringLiteral("Use Stable Library"), QStringLiteral("Quit")};
    question.style = KPAlertStyle::Informational;
    const int answer = KPPresenter::shared().runModalAlert(question);
    // Once the beta folder is archived, the next start finds none and does not ask again.
    if (answer == KPAlertSecondButtonReturn) {
        kxBetaLog(QStringLiteral("Using Stable Library and discard Beta library"), false);
        if (!kxMove(beta, freeArchivePath(beta), &reason))
            return kxFail(QStringLiteral("discarding Beta library failed: %@"), reason,
                          QStringLiteral("Could not discard your Beta Library"));
        return Outcome::Continue;
    }
    // Quit, and any other answer that is not a choice of library, leaves both folders untouched,
    // so the question returns at the next start.
    if (answer != KPAlertFirstButtonReturn)
        return Outcome::Quit;
    kxBetaLog(QStringLiteral("Using Beta Library and discard Stable Library"), false);
    // The stable folder has to go first, because kxMove() refuses an existing target. If the
    // second move then fails, the next start finds only the beta folder and moves it into place
    // without asking.
    if (!kxMove(stable, freeArchivePath(stable), &reason))
        return kxFail(QStringLiteral("discarding Stable Library failed: %@"), reason,
                      QStringLiteral("Could not discard your Stable Library"));
    if (!kxMove(beta, stable, &reason))
        return kxFail(QStringLiteral("moving beta library to master library failed: %@"), reason,
                      QStringLiteral("Could not use your beta Library"));
    return kxFinishBetaTakeOver(stable);
}

// Meant for a beta build, where the support folder is the beta library. The stable library is only
// read, so it stays usable whatever happens here.
KXModelManagerBetaMechanism::Outcome KXModelManagerBetaMechanism::copyMasterDatabaseToBetaLocation()
{
    const QString beta = stableLibraryFolder(); // a beta build's own library folder
    const QString stable = QFileInfo(beta).dir().filePath(kKXStableLibraryName);
    // An existing beta folder means the choice has been made or the beta has been used; without a
    // stable folder there is nothing to copy.
    if (QFileInfo::exists(beta) || !QFileInfo(stable).isDir())
        return Outcome::Continue;
    kxBetaLog(QStringLiteral("User started Beta for the first time"), false);
    KPAlert question;
    question.messageText = QStringLiteral("Welcome to the Xandorack Beta!");
    question.informativeText =
        QStringLiteral("For the Beta, you can either copy your existing Xandorack Library or create a new one.\nIn "
                       "both cases you can continue to use your existing Library with the stable version of "
                       "Xandorack for production use.");
    question.buttons = {QStringLiteral("Copy existing library"), QStringLiteral("Create new library")};
    question.style = KPAlertStyle::Informational;
    // Any answer but the first button leaves the folder uncreated and lets startup go on with a
    // new library.
    if (KPPresenter::shared().runModalAlert(question) != KPAlertFirstButtonReturn)
        return Outcome::Continue;
    kxBetaLog(QStringLiteral("Creating copy of Xandorack3 database for the Beta"), false);
    KDMigrationPanelController panel;
    panel.showPanel();
    // The copy is made under a temporary name and renamed into place once complete, so that an
    // interrupted copy is never taken for the beta library at the next start.
    const QString partial = beta + QStringLiteral(".partial");
    // An interrupted earlier run may have left a partial copy. It has to go, since its files would
    // make QFile::copy() fail.
    QDir(partial).removeRecursively();
    QString reason;
    // The steps stop at the first failure. The database gets its beta name inside the partial
    // folder, so the final move shows a complete library in one step.
    const bool copied = kxCopyFolder(stable, partial) &&
                        kxRenameDatabase(partial, kKXStableDatabaseName, kKXBetaDatabaseName, &reason) &&
                        kxMove(partial, beta, &reason);
    if (!copied) {
        // Removes the incomplete copy only. The beta folder still does not exist, so the next
        // start offers the choice again.
        QDir(partial).removeRecursively();
        panel.hidePanel();
        kxShowFailureAlert(QStringLiteral("Could not copy your library"));
        return Outcome::Failed;
    }
    kxBetaLog(QStringLiteral("Renaming the copied database file to match new name"), false);
    panel.hidePanel();
    return Outcome::Continue;
}
