#pragma once

#include <QString>

// The model manager's start-up merge of a library that a beta build kept in a folder of its
// own ("Xandorack3Beta2") beside the stable one ("Xandorack3"), and the beta build's first-start
// copy of the stable library. Runs on the main thread before the library opens; every question
// and failure alert goes through the presenter. After a failure the application must end
// without opening the library.
class KXModelManagerBetaMechanism
{
public:
    enum class Outcome {
        Continue, // open the library
        Quit,     // the operator chose to quit
        Failed,   // a move, rename or copy failed (its alert was shown)
    };

    // What the model manager runs first: the stable application's merge.
    static Outcome handleBeta();
    static Outcome moveBetaDatabaseBackToMaster();
    // Run by a beta build only, whose own library folder is the beta folder.
    static Outcome copyMasterDatabaseToBetaLocation();

    // S: the running application's library folder; B: "Xandorack3Beta2" beside it.
    static QString stableLibraryFolder();
    static QString betaLibraryFolder();
    // The preference domains: the program's own defaults file and "com.korvane.Xandorack3Beta2.plist"
    // beside it.
    static QString stablePreferencesPath();
    static QString betaPreferencesPath();
    // The folder's path with "_backup" appended, or "_backup 2", "_backup 3", … when taken.
    static QString freeArchivePath(const QString& folder);
    // The setting "supportEmailAddress" that the alerts name.
    static QString supportEmailAddress();
};
