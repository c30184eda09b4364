/*
 * Tests the wizard step in which volumes are marked and a destination folder is chosen on them, up
 * to the output the step hands on. The fixture replaces the system's volume information with a
 * made-up mount table, inserts paths into a library and passes their ids to the step, which groups
 * them into one row per volume. The tests then mark rows, add or remove folders or change options,
 * and compare the output, the path flags and the stored defaults. Volume sources, the volume list,
 * user defaults and the presenter are shared by the whole process, so TearDown has to put them
 * back. The sources must be in place before a path is created from a folder.
 */
#include "app/wizards/KXDestinationPathSelectionWizardStep.h"
#include "app/wizards/KXVolumePlaceholder.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "model/KXDestinationPath.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "mediafiles/XBEnumerations.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/KPVolume.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPPresenter.h"
#include "utilities/files/KUStatInfo.h"

#include <QDir>
#include <QProcess>
#include <QTableView>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Two shuttle drives "SHUTTLE A" and "SHUTTLE B" mounted over temporary folders, and a library
// that also knows the offline "SHUTTLE C".
class KXDestinationStepTest : public ::testing::Test
{
protected:
    // These keys are cleared before a case and restored after it. Another default that the step
    // writes needs an entry here, or its value would carry over into later cases.
    inline static const QStringList kStepDefaults{QStringLiteral("copyForceOverwrite"),
                                                  QStringLiteral("skipFileVerificationPref"),
                                                  QStringLiteral("generateReelFolderIcons"),
                                                  QStringLiteral("colorFinderLabels"),
                                                  QStringLiteral("copyHashModeIdentifier"),
                                                  QStringLiteral("documentWildcardHandling"),
                                                  QStringLiteral("showAdvancedOptionsInDestinationStep")};
    // What was stored under kStepDefaults before the case. An invalid variant records that a key
    // had no value, and TearDown then removes the key instead of storing something.
    QVariantMap savedDefaults;

    void SetUp() override
    {
        base = KPFolders::makeTemporaryFolder(QStringLiteral("destinations"));
        // The folders really exist below the temporary base. NEW is mounted like the shuttles, but
        // the fixture makes no library record for it, so a test can add it as an unknown volume.
        for (const char* sub :
             {"/media/dit/SHUTTLE A/Day1", "/media/dit/SHUTTLE A/Day2", "/media/dit/SHUTTLE B/Day1", "/media/dit/NEW/Day1"})
            QDir().mkpath(base + QString::fromLatin1(sub));
        // Follows the layout of Linux's mountinfo, where a space in a mount point is written as
        // the octal escape \040; the C++ literal therefore needs two backslashes. The second
        // number of the device pair, such as 17 in 8:17, is what deviceFacts receives as minor.
        table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                "2 1 8:17 / " +
                mount("/media/dit/SHUTTLE\\040A") +
                " rw - exfat /dev/sdb1 rw\n"
                "3 1 8:33 / " +
                mount("/media/dit/SHUTTLE\\040B") +
                " rw - exfat /dev/sdc1 rw\n"
                "4 1 8:49 / " +
                mount("/media/dit/NEW") + " rw - exfat /dev/sdd1 rw\n";
        KPVolumeSources sources;
        // The lambda keeps a pointer to the fixture and reads the member when it is called. The
        // sources must therefore be reset before the fixture is destroyed.
        sources.mountTable = [this] { return table; };
        // The major number can be ignored because the table uses 8 throughout. Minor 49, the NEW
        // drive, is the one device with an empty label; a number that is not in the table has no
        // facts.
        sources.deviceFacts = [](quint32, quint32 minor) -> std::optional<KPVolumeDeviceFacts> {
            switch (minor) {
            case 1:
                return KPVolumeDeviceFacts{"system", "u-root", "ext4", "ata", false, "sda"};
            case 17:
                return KPVolumeDeviceFacts{"SHUTTLE A", "A-UUID", "exfat", "usb", true, "sdb"};
            case 33:
                return KPVolumeDeviceFacts{"SHUTTLE B", "B-UUID", "exfat", "usb", true, "sdc"};
            case 49:
                return KPVolumeDeviceFacts{"", "N-UUID", "exfat", "usb", true, "sdd"};
            }
            return std::nullopt;
        };
        sources.statistics = [](const QString&) -> std::optional<KPVolumeStatistics> {
            return KPVolumeStatistics{4096, 1000000, 500000, 500000};
        };
        // A fixed moment in UTC keeps the result independent of the machine's clock and time zone.
        sources.rootBirthTime = [](const QString&) -> std::optional<QDateTime> {
            return QDateTime(QDate(2026, 12, 1), QTime(7, 0), QTimeZone::utc());
        };
        KPVolume::setSources(sources);
        // The list may still describe the volumes of an earlier case. It is dropped after the new
        // sources are installed, so that it is filled from them.
        KUStatInfo::resetListForTesting();
        KUStatInfo::setRefreshInterval(0);
        // The step writes these as the user's choices: each case starts without them, and the
        // process's later cases (a backup that must verify) get back what was stored before.
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        // Taken before the loop starts to remove keys. Looking up a key that is not stored gives
        // an invalid variant, which savedDefaults keeps as the sign for "was not set".
        const QVariantMap stored = defaults.persistentDomain();
        for (const QString& key : kStepDefaults) {
            savedDefaults.insert(key, stored.value(key));
            defaults.removeObjectForKey(key);
        }
    }
    void TearDown() override
    {
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        for (auto saved = savedDefaults.cbegin(); saved != savedDefaults.cend(); ++saved) {
            if (saved.value().isValid())
                defaults.setObject(saved.value(), saved.key());
            else
                defaults.removeObjectForKey(saved.key());
        }
        KPPresenter::install(nullptr);
        KUStatInfo::setRefreshInterval(10000);
        KUStatInfo::resetListForTesting();
        KPVolume::resetSources();
        // Comes last, after the volume sources that point into this folder have been replaced.
        QDir(base).removeRecursively();
    }
    // Used for the mount table, where a space has to be escaped, while folder() takes the plain
    // spelling. "/media/dit/SHUTTLE\\040A" here and "/media/dit/SHUTTLE A" there name the same
    // place.
    QByteArray mount(const char* sub) const { return base.toUtf8() + sub; }
    QString folder(const char* sub) const { return base + QString::fromLatin1(sub); }

    // The folder is matched to a volume by its file path, so this works just for folders below one
    // of the mount points set up above.
    KXDestinationPathRef path(const char* folderPath, bool enabled)
    {
        auto path = XMManagedObjectContext::insertNewPathWithFilePath(library.context.get(), folder(folderPath));
        EXPECT_TRUE(path) << folderPath;
        // As the step lists a chosen folder: below a folder named after the source.
        path->setRelativePath(KXDestinationPath::defaultWildcardPathForRelativePath(path->relativePath()));
        path->setEnabled(enabled);
        return path;
    }
    // Built by hand, since the mount table has no entry for this volume from which a record could
    // be derived. The path is enabled on purpose: if it stays out of the output, the reason is the
    // offline volume and not the path's own flag.
    KXDestinationPathRef offlinePath()
    {
        auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
        volume->setLabel(QStringLiteral("SHUTTLE C"));
        volume->setDiskUuid(QStringLiteral("C-UUID"));
        volume->setMountPath(QStringLiteral("/media/dit/SHUTTLE C"));
        volume->setIsOffline(true);
        auto path = library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
        path->setVolumeInfo(volume);
        path->setRelativePath(QStringLiteral("/Day1/"));
        path->setEnabled(true);
        return path;
    }
    // A: two enabled paths, B: one, C (offline): one enabled.
    std::shared_ptr<KXDestinationPathSelectionWizardStep> makeStep(bool multiple, bool showOptions = true)
    {
        // The tests refer to these by index: 0 and 1 are Day1 and Day2 on SHUTTLE A, 2 is on
        // SHUTTLE B and 3 on the offline SHUTTLE C.
        paths = {path("/media/dit/SHUTTLE A/Day1", true), path("/media/dit/SHUTTLE A/Day2", true),
                 path("/media/dit/SHUTTLE B/Day1", true), offlinePath()};
        QList<KPManagedObjectID> ids;
        // The step receives ids and not objects. The paths are newly inserted, so their permanent
        // ids are requested for the step to find them by.
        for (const auto& p : paths)
            ids.append(KUManagedObjectCopying::permanentObjectID(p));
        auto step = KXDestinationPathSelectionWizardStep::create(ids, multiple, showOptions, library.context.get());
        EXPECT_TRUE(step);
        step->setProjectInfoKeyPath(QStringLiteral("ingestProjectInfo"));
        step->setCurrentProjectProvider([](KDManagedObjectContext*) { return KXFolderRef(); });
        return step;
    }
    // Reads what the step hands on, not the state of its rows. A missing key gives an empty list,
    // so a skipped step simply yields no paths.
    static QList<KXDestinationPathRef> output(const KXDestinationPathSelectionWizardStep& step)
    {
        QList<KXDestinationPathRef> out;
        for (const QVariant& value : step.output().value(KXDestinationPathSelectionWizardStep::destinationPathsKey).toList())
            out.append(kpObjectFromValue<KXDestinationPath>(value));
        return out;
    }
    // The row of a volume by its label.
    static std::shared_ptr<KXVolumePlaceholder> row(const KXDestinationPathSelectionWizardStep& step, const char* label)
    {
        // Compares the label of the volume and not the name shown in the row, which can differ
        // from it.
        for (const auto& candidate : step.volumePlaceholders())
            if (candidate->volume() && candidate->volume()->label() == QString::fromLatin1(label))
                return candidate;
        return nullptr;
    }

    QString base;
    QByteArray table;
    KXLibraryFixture library;
    // Replaced by makeStep, so after a second call the indexes name the newly inserted paths and
    // no longer those of the first step.
    QList<KXDestinationPathRef> paths;
};

} // namespace

TEST_F(KXDestinationStepTest, ListingKeepsOneEnabledPathPerVolumeOrOneInAll)
{
    {
        auto step = makeStep(true);
        ASSERT_TRUE(step);
        // Four paths lie on three volumes; the two on SHUTTLE A share a row.
        ASSERT_EQ(step->volumePlaceholders().size(), 3);
        // Both paths of SHUTTLE A were created enabled. Listing them keeps the first and switches
        // off the second, so a volume does not receive the same copy twice.
        EXPECT_EQ(paths[0]->enabled(), std::optional<bool>(true));
        EXPECT_EQ(paths[1]->enabled(), std::optional<bool>(false));
        EXPECT_EQ(output(*step), (QList<KXDestinationPathRef>{paths[0], paths[2]}));
        EXPECT_EQ(row(*step, "SHUTTLE A")->enabled(), 1);
        EXPECT_EQ(row(*step, "SHUTTLE A")->name(), QStringLiteral("SHUTTLE A"));
        // The offline volume's row can never be marked, and its path never reaches the output.
        const auto c = row(*step, "SHUTTLE C");
        EXPECT_FALSE(c->isSelectable());
        EXPECT_EQ(c->enabled(), 0);
        // Two usable rows are marked, and the offline third one does not hold the step back.
        EXPECT_TRUE(step->canProceedToNextStep());
        // Rows by name.
        QStringList names;
        for (const QVariant& value : step->placeholderArrayController()->arrangedObjects())
            names.append(kpObjectFromValue<KXVolumePlaceholder>(value)->name());
        EXPECT_EQ(names, (QStringList{"SHUTTLE A", "SHUTTLE B", "SHUTTLE C"}));
    }
    // With a single destination allowed, the first path in the order of the ids wins. The path on
    // SHUTTLE B, which was kept in the multiple case, is now switched off together with its row.
    auto single = makeStep(false);
    EXPECT_EQ(output(*single), QList<KXDestinationPathRef>{paths[0]});
    EXPECT_EQ(paths[2]->enabled(), std::optional<bool>(false));
    EXPECT_EQ(row(*single, "SHUTTLE B")->enabled(), 0);
}

TEST_F(KXDestinationStepTest, MarkingAndChoosingFollowTheSelectionRules)
{
    auto step = makeStep(false);
    const auto a = row(*step, "SHUTTLE A");
    const auto b = row(*step, "SHUTTLE B");
    // In single mode a new mark replaces the old one. SHUTTLE A loses its mark, and the path
    // behind it is disabled along with it.
    b->setEnabled(1);
    EXPECT_EQ(a->enabled(), 0);
    EXPECT_EQ(paths[0]->enabled(), std::optional<bool>(false));
    EXPECT_EQ(output(*step), QList<KXDestinationPathRef>{paths[2]});

    // Choosing another folder in an unmarked row also marks that row. SHUTTLE A goes from Day1 to
    // Day2, so paths[1] becomes enabled, paths[0] stays off and SHUTTLE B loses its mark in turn.
    a->setSelectedDestinationPathIndex(1);
    EXPECT_EQ(a->enabled(), 1);
    EXPECT_EQ(b->enabled(), 0);
    EXPECT_EQ(paths[0]->enabled(), std::optional<bool>(false));
    EXPECT_EQ(paths[1]->enabled(), std::optional<bool>(true));
    EXPECT_EQ(output(*step), QList<KXDestinationPathRef>{paths[1]});
    EXPECT_EQ(step->selectedPlaceholders(), QList<XBPlaceholderRef>{a});

    row(*step, "SHUTTLE C")->setEnabled(1); // through the base's marking it is refused; directly it stays out
    EXPECT_FALSE(output(*step).contains(paths[3]));
}

TEST_F(KXDestinationStepTest, AddingAFolderFindsOrCreatesItsPath)
{
    // Ownership goes to KPPresenter below; this pointer is kept to script answers and is usable
    // until TearDown installs null.
    KPScriptedPresenter* presenter = nullptr;
    {
        auto scripted = std::make_unique<KPScriptedPresenter>();
        presenter = scripted.get();
        KPPresenter::install(std::move(scripted));
    }
    auto step = makeStep(true);
    // Already listed: the alert, and its row marked.
    row(*step, "SHUTTLE B")->setEnabled(0);
    bool alerted = false;
    // The answer has to be prepared first, because the alert comes up while addNewDestinationPath
    // is running. The callback proves that it was really shown.
    presenter->answerAlert(QStringLiteral("Destination Path already exists"), 0, [&](QWidget*) { alerted = true; });
    // The folder is given with a final slash, whereas the fixture created its path without one and
    // then added wildcards to the stored relative path. It must still be recognised as the same
    // destination.
    step->addNewDestinationPath(folder("/media/dit/SHUTTLE B/Day1/"));
    EXPECT_TRUE(alerted) << paths[2]->absolutePath().toStdString();
    // The row was unmarked above, so this mark comes from the repeated adding. The number of rows
    // stays at three.
    EXPECT_EQ(row(*step, "SHUTTLE B")->enabled(), 1);
    EXPECT_EQ(step->volumePlaceholders().size(), 3);

    // A volume the library lacks: a new record and a row named by its label, or "?".
    step->addNewDestinationPath(folder("/media/dit/NEW/Day1/"));
    ASSERT_EQ(step->volumePlaceholders().size(), 4);
    std::shared_ptr<KXVolumePlaceholder> created;
    // The new row is found by exclusion: the labels of the other three volumes begin with SHUTTLE.
    for (const auto& candidate : step->volumePlaceholders())
        if (!candidate->volume()->label().startsWith(QStringLiteral("SHUTTLE")))
            created = candidate;
    ASSERT_TRUE(created);
    // The device reports an empty label. Whether the record keeps it as null or gets some other
    // text is left open here; a null label must appear as "?" and another one unchanged.
    EXPECT_EQ(created->name(), created->volume()->label().isNull() ? QStringLiteral("?") : created->volume()->label());
    EXPECT_EQ(created->enabled(), 1);
    const KXDestinationPathRef fresh = created->selectedDestinationPath();
    // The added folder gets the default wildcards below it, the same form that path() gives to the
    // listed ones.
    EXPECT_TRUE(fresh->relativePath().endsWith(KXDestinationPath::defaultWildcards() + QStringLiteral("/")));
    EXPECT_TRUE(output(*step).contains(fresh));

    // Removing a volume's only path removes its row.
    step->placeholderArrayController()->setSelectedObjects({kpObjectValue(created)});
    // Acts on the row selected in the array controller, so the selection has to be set before the
    // call.
    step->removeDestinationPath();
    EXPECT_EQ(step->volumePlaceholders().size(), 3);
    EXPECT_FALSE(output(*step).contains(fresh));
    // The record is deleted from the library and not just taken off the list. The reference held
    // here keeps the object available for the question.
    EXPECT_TRUE(fresh->isDeleted());
}

TEST_F(KXDestinationStepTest, SkippingClearsTheOutputAndDisablesTheTable)
{
    auto step = makeStep(true);
    step->setIsSkippable(true);
    EXPECT_TRUE(step->enableChecksumCheckBox());
    // The fixture's rows are marked at this point, so the empty output is due to skipping and not
    // to a missing destination.
    step->setSkip(true);
    EXPECT_TRUE(step->output().isEmpty());
    EXPECT_EQ(step->finishButtonTitle(), QStringLiteral("Register Files"));
    EXPECT_FALSE(step->tableView()->isEnabled());
    EXPECT_FALSE(step->enableChecksumCheckBox());
    // Skipping can be taken back: the button title and the table return to their former state.
    step->setSkip(false);
    EXPECT_EQ(step->finishButtonTitle(), QStringLiteral("Backup Files"));
    EXPECT_TRUE(step->tableView()->isEnabled());
    // The checksum box depends on two things: the step is not skipped, and verification is not
    // switched off. Here the second one alone disables it.
    step->setSkipFileVerification(true);
    EXPECT_FALSE(step->enableChecksumCheckBox());
}

TEST_F(KXDestinationStepTest, RiskyOptionsOpenThePanelAndTheDefaultsKeepTheirTypes)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // With the panel's own preference off, an open panel further down must come from a risky
    // option.
    defaults.setBool(false, QStringLiteral("showAdvancedOptionsInDestinationStep"));
    EXPECT_FALSE(makeStep(true)->showCopyOptions());
    defaults.setBool(true, QStringLiteral("copyForceOverwrite"));
    EXPECT_TRUE(makeStep(true)->showCopyOptions());
    // The risky option is still set, but a step created without options does not open the panel.
    EXPECT_FALSE(makeStep(true, false)->showCopyOptions());
    // Cleared first, so that the panel of the next step opens because of the skipped verification
    // alone.
    defaults.setBool(false, QStringLiteral("copyForceOverwrite"));
    defaults.setBool(true, QStringLiteral("skipFileVerificationPref"));
    auto step = makeStep(true);
    EXPECT_TRUE(step->showCopyOptions());
    EXPECT_FALSE(step->optionsView()->isHidden());
    step->toggleAdvancedOptions();
    EXPECT_TRUE(step->optionsView()->isHidden());
    // The panel was opened by a risky option and closed by hand, and the stored preference is
    // still off.
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("showAdvancedOptionsInDestinationStep")));

    // One option is set to true and one to false, so that the check of the file at the end covers
    // how both values are stored.
    step->setGenerateReelFolderIcons(true);
    step->setColorFinderLabels(false);
    // An enumeration on the key made earlier in the process registers its default, which
    // the step then does not write: the hash mode chosen in the step is written, as a string.
    step->becomeActive();
    const std::shared_ptr<XBEnumHashMode> hashMode = step->options()->hashMode();
    ASSERT_TRUE(hashMode);
    // Another element is selected first, so that the selection of the MHL mode after the loop is a
    // change even if it was already selected.
    for (const KUEnumElementRef& element : hashMode->elements())
        if (element->identifier() != XBEnumHashModeMHL()->identifier()) {
            hashMode->setSelectedElement(element);
            break;
        }
    hashMode->setSelectedIdentifier(XBEnumHashModeMHL()->identifier());
    step->resignActive();
    const auto* options = kpObjectFromValue<KXGeneralCopyOptions>(
                              step->output().value(KXDestinationPathSelectionWizardStep::generalCopyOptionsKey))
                              .get();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->generateReelFolderIcons(), std::optional<bool>(true));
    // No setter was called for this one: the value comes from skipFileVerificationPref, stored
    // before the step was created.
    EXPECT_EQ(options->shouldSkipVerification(), std::optional<bool>(true));
    // Writes the defaults to their file. The Python process below reads that file and would
    // otherwise see an older state.
    ASSERT_TRUE(defaults.synchronize());

    // Python's plistlib serves as a second, independent reader of the file. A result other than 0
    // also covers an interpreter that cannot be started; in that case just the remaining part is
    // skipped, as the checks above have already run.
    if (QProcess::execute(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import plistlib")}) != 0)
        GTEST_SKIP() << "python3 with plistlib is not available";
    QProcess python;
    // With -c the first extra argument arrives as sys.argv[1], here the path of the defaults file.
    // The script prints the type beside each value, because the types are what is being tested.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import plistlib, sys\n"
                                 "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                                 "for k in ('generateReelFolderIcons', 'colorFinderLabels', 'copyHashModeIdentifier'):\n"
                                 "    print(k, type(d[k]).__name__, d[k])\n"),
                  defaults.filePath()});
    ASSERT_TRUE(python.waitForFinished(20000));
    // The two switches must be stored as the integers 1 and 0; a plist boolean would print as
    // "bool True" or "bool False". The hash mode is stored as its identifier string and not as an
    // index.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              QStringLiteral("generateReelFolderIcons int 1\ncolorFinderLabels int 0\n"
                             "copyHashModeIdentifier str com.korvane.copyOption.hashMode.mhl\n"))
        << python.readAllStandardError().toStdString();
}
