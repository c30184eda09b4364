// Two panes of the clip information against hand-written baselines in the same run:
// - the header pane's reloadData for a clip with 40 sidecars of 200 keys (nested two deep)
//   against a recursive conversion of the same dictionaries into a bare QStandardItemModel;
// - typing 20 characters into the user pane's comment field with 100 clips selected against 20
//   hand-written transactions that set the same comments, each saved.
// Rounds alternate; the fastest of each counts.
#include "bench/KorvaneBenchGoal.h"
#include "bench/info/KXInfoBenchHome.h"

#include "app/info/KXHeaderInfoViewController.h"
#include "app/info/KXUserInfoViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "mediafiles/XBSidecarHeaderInfo.h"
#include "model/KXMetadata.h"
#include "model/KXSidecar.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/KPManagedObjectContext.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// Runs two measurements, each with its own library, selection controller and pane. The header part
// stores generated dictionaries as sidecar metadata and keeps the originals for the recursive
// conversion. The comment part types into a real text field and counts context saves, so both
// sides must do the same number of saves. Each part returns zero or a small code for the check
// that failed, and main keeps the codes of the two parts apart.
constexpr int kPanesBenchSidecars = 40;
constexpr int kPanesBenchClips = 100;
constexpr int kPanesBenchRounds = 7;
const QString kPanesBenchTyped = QStringLiteral("take two, slate late");

// 200 values: 20 plain ones and 9 sections of 4 groups of 5 values each.
QVariantMap kxPanesBenchSidecarDictionary(int sidecar)
{
    // The total is 20 + 9 * 4 * 5 = 200 values. Only the plain values contain the sidecar's
    // number; the sections are the same in every dictionary.
    QVariantMap dictionary;
    for (int i = 0; i < 20; ++i)
        dictionary.insert(QStringLiteral("plainValue%1").arg(i), QStringLiteral("value %1.%2").arg(sidecar).arg(i));
    for (int s = 0; s < 9; ++s) {
        QVariantMap section;
        for (int g = 0; g < 4; ++g) {
            QVariantMap group;
            // The number spells out its place: section 3, group 2, value 4 gives 324.
            for (int v = 0; v < 5; ++v)
                group.insert(QStringLiteral("lensValue%1").arg(v), s * 100 + g * 10 + v);
            section.insert(QStringLiteral("groupName%1").arg(g), group);
        }
        dictionary.insert(QStringLiteral("sectionName%1").arg(s), section);
    }
    return dictionary;
}

// Adds one row per key under parent and calls itself for nested maps, so it goes as deep as the
// dictionary does. One benchmark dictionary makes 20 + 9 + 36 + 180 = 245 rows, 29 of them
// directly under parent.
void kxPanesBenchAppend(QStandardItem* parent, const QVariantMap& dictionary)
{
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        auto* name = new QStandardItem(it.key());
        if (it.value().metaType().id() == QMetaType::QVariantMap) {
            // The row joins the model before its children are added, so the parent item already
            // owns name when the recursion fills it.
            parent->appendRow(name);
            kxPanesBenchAppend(name, it.value().toMap());
        } else {
            parent->appendRow({name, new QStandardItem(it.value().toString())});
        }
    }
}

// The selection of the bin's versions, the first current.
std::shared_ptr<KXSelectionController> kxPanesBenchSelection(const KDManagedObjectContextRef& context,
                                                             const KXFolderRef& bin, const QList<KXVersionRef>& versions)
{
    // Saves the inserted objects before anything observes them. The list must not be empty,
    // because its first version becomes the current one.
    context->save();
    auto selection = std::make_shared<KXSelectionController>(context);
    selection->initSingleton();
    selection->setCurrentFolder(bin);
    selection->setSelectedVersions(versions);
    selection->setCurrentVersion(versions.first());
    return selection;
}

// Returns 1 when the pane has no view or model, 2 when the row count is wrong before the timing
// and 3 when it is wrong afterwards. The measured ratio doesn't affect the result.
int kxPanesBenchHeader()
{
    KXLibraryFixture library;
    KDManagedObjectContext* context = library.context.get();
    const KXFolderRef bin = kxInfoBenchBin(context);
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    clip->setName(QStringLiteral("A001C001"));
    auto movie = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    movie->setRelativePath(QStringLiteral("A001/A001C001.mov"));
    movie->setOwner(clip);
    QList<QVariantMap> dictionaries;
    for (int i = 0; i < kPanesBenchSidecars; ++i) {
        // Kept in memory for the hand-written side, which reads the maps directly, while the
        // sidecar gets the same content as the data of a header object.
        dictionaries.append(kxPanesBenchSidecarDictionary(i));
        auto header = XBHeaderInfo::headerInfoWithDictionary<XBSidecarHeaderInfo>({});
        header->setDataDict(dictionaries.last());
        auto metadata = library.insert<KXMetadata>(QStringLiteral("Metadata"));
        metadata->setName(XBSidecarHeaderInfo::subclassName());
        metadata->setData(header->data());
        auto sidecar = library.insert<KXSidecar>(QStringLiteral("Sidecar"));
        sidecar->setName(QStringLiteral("A001C001_%1.xml").arg(i));
        sidecar->setMetadata(metadata);
        auto file = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        file->setRelativePath(QStringLiteral("A001/A001C001_%1.xml").arg(i));
        // The file belongs to the sidecar, unlike the movie above, which belongs to the clip.
        file->setOwner(sidecar);
        clip->addSidecarsObject(sidecar);
    }
    const KXVersionRef version = XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo());
    const auto selection = kxPanesBenchSelection(library.context, bin, {version});
    KXHeaderInfoViewController pane(selection);
    if (!pane.view() || !pane.treeModel())
        return 1;
    pane.view()->resize(320, 800);
    // The clip's separator and group, then each sidecar's separator and its ten groups.
    const int rows = 2 + kPanesBenchSidecars * 11;
    // Gives 2 + 40 * 11 = 442 rows. Checked before the timing, so that a pane that is missing
    // sidecars can't pass as a fast one.
    if (pane.treeModel()->rowCount() != rows)
        return 2;

    double paneFastest = 1e9;
    double handFastest = 1e9;
    QStandardItemModel bare;
    for (int r = 0; r < kPanesBenchRounds; ++r) {
        paneFastest = std::min(paneFastest, korvaneBenchFastest(1, [&] { pane.reloadData(); }));
        handFastest = std::min(handFastest, korvaneBenchFastest(1, [&] {
                                   // Clearing is part of the measured time, since the pane's
                                   // reload also has to replace its old rows.
                                   bare.clear();
                                   for (const QVariantMap& dictionary : dictionaries) {
                                       auto* separator = new QStandardItem(QStringLiteral("sidecar"));
                                       bare.appendRow(separator);
                                       // The top-level keys go next to the separator, not under
                                       // it. The root item is fetched after clear(), which
                                       // replaces it.
                                       kxPanesBenchAppend(bare.invisibleRootItem(), dictionary);
                                   }
                               }));
    }
    // Repeated reloads must replace the rows and not add to them.
    if (pane.treeModel()->rowCount() != rows)
        return 3;
    std::printf("header reloadData %.4f s, hand-written conversion %.4f s (%d sidecars of 200 values, fastest of %d)\n",
                paneFastest, handFastest, kPanesBenchSidecars, kPanesBenchRounds);
    korvaneBenchGoal("header pane reload of 40 sidecars against the bare model", paneFastest / handFastest, "<=", 2.0, "x");
    return 0;
}

// Returns 1 when the pane has no view or comment field, 4 when typing went wrong and 5 when the
// transactions did.
int kxPanesBenchComment()
{
    KXLibraryFixture library;
    KDManagedObjectContext* context = library.context.get();
    const KXFolderRef bin = kxInfoBenchBin(context);
    QList<KXVersionRef> versions;
    QList<KXUserInfoRef> infos;
    for (int i = 0; i < kPanesBenchClips; ++i) {
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setName(QStringLiteral("A001C%1").arg(i, 3, 10, QLatin1Char('0')));
        // Every clip gets its own user info, and infos keeps them in selection order, so its last
        // entry belongs to the last selected clip.
        infos.append(library.insert<KXUserInfo>(QStringLiteral("UserInfo")));
        clip->setUserInfo(infos.last());
        versions.append(XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo()));
    }
    const auto selection = kxPanesBenchSelection(library.context, bin, versions);
    KXUserInfoViewController pane(selection);
    if (!pane.view() || !pane.commentTextField)
        return 1;
    pane.view()->resize(320, 400);
    pane.view()->show();
    // Declared before the observation, whose callback holds a reference to it, so the counter
    // outlives the observation.
    int saves = 0;
    const KPNotificationObservation saved(KPManagedObjectContextDidSaveNotification, context,
                                          [&](const KPNotification&) { ++saves; });

    double paneFastest = 1e9;
    double handFastest = 1e9;
    for (int r = 0; r < kPanesBenchRounds; ++r) {
        pane.commentTextField->clear();
        // Reset after clear(), so that saves caused by emptying the field are not counted.
        saves = 0;
        paneFastest =
            std::min(paneFastest, korvaneBenchFastest(1, [&] { QTest::keyClicks(pane.commentTextField, kPanesBenchTyped); }));
        // Expects one save per character, 20 in all. The last clip is checked because it isn't the
        // current one, which shows that the text reached the end of the selection.
        if (saves != kPanesBenchTyped.size() || infos.last()->comment() != kPanesBenchTyped)
            return 4;
        saves = 0;
        // Also 20 characters: the prefix "round 0 " has 8 and 12 follow. This holds while the
        // round number has one digit, and the number makes the text differ between rounds.
        const QString other = QStringLiteral("round %1 ").arg(r) + kPanesBenchTyped.left(kPanesBenchTyped.size() - 8);
        handFastest = std::min(handFastest, korvaneBenchFastest(1, [&] {
                                   // Writes the growing text as typing would: "r", then "ro", up
                                   // to the full 20 characters, each to all 100 clips in a
                                   // transaction of its own.
                                   for (qsizetype typed = 1; typed <= other.size(); ++typed) {
                                       const QString comment = other.left(typed);
                                       const auto transaction = context->beginTransactionWithName(QString());
                                       for (const KXUserInfoRef& info : infos)
                                           info->setComment(comment);
                                       context->endTransaction(transaction);
                                   }
                               }));
        // Ending a transaction has to save once, just as a typed character does; otherwise the two
        // times would not cover the same work.
        if (saves != other.size() || infos.last()->comment() != other)
            return 5;
    }
    std::printf("typing %lld characters %.4f s, hand-written transactions %.4f s (%d clips, fastest of %d)\n",
                qlonglong(kPanesBenchTyped.size()), paneFastest, handFastest, kPanesBenchClips, kPanesBenchRounds);
    korvaneBenchGoal("typing 20 characters into the comment of 100 clips against the transactions",
                     paneFastest / handFastest, "<=", 2.0, "x");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Sets the folders and platform before QApplication and the libraries are created.
    kxInfoBenchHome(home);
    QApplication app(argc, argv);
    if (const int failed = kxPanesBenchHeader())
        return failed;
    // Adding 10 keeps this part's codes clear of the header part's 1 to 3: a failed typing check
    // exits with 14.
    if (const int failed = kxPanesBenchComment())
        return 10 + failed;
    return 0;
}
