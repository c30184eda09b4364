/*
 * Builds the pages a gallery shows for the smart-folder sheet and three preferences panes, with
 * sample values written in the code. Each page is a plain widget with a keeper object as its
 * child, and the keeper owns what the page needs while it is shown: the controllers and, for the
 * backup page, a model manager and a temporary folder. Registration hands the gallery a name, a
 * size, a description and a function for each page, so no widget is made until that function is
 * called.
 */
#include "app/shell/KXSmartFolderGallery.h"

#include "app/shell/KXPreferencesPanes.h"
#include "app/shell/KXSmartFolderEditingViewController.h"
#include "datastore/KDModelManager.h"
#include "platform/core/KPFolders.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPPredicateEditor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QWidget>
#include <memory>
#include <vector>

namespace {

// What a page shows, kept with its widget: the controllers and a sample library folder.
class KXSmartFolderGalleryKeeper : public QObject
{
public:
    // The page is the QObject parent, so Qt deletes the keeper together with the page and the page
    // functions never free it themselves.
    explicit KXSmartFolderGalleryKeeper(QWidget* page) : QObject(page) {}
    ~KXSmartFolderGalleryKeeper() override
    {
        // The order matters: the backup pane holds a plain pointer to the manager, so the
        // controllers go first, then the manager, and last the folder in which the manager's
        // library path lies.
        kept.clear();
        manager.reset();
        // Only the backup page sets a folder. The test is needed because a QDir made from an empty
        // path means the working directory, which would then be removed.
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
    }
    QString folder;
    std::unique_ptr<KDModelManager> manager;
    // A shared pointer to void lets one list hold controllers of unrelated types; each still gets
    // its own destructor, since the deleter is fixed when the pointer is first made.
    std::vector<std::shared_ptr<void>> kept;
};

// The sheet with the rule's rows, shown inside the page.
QWidget* kxSmartFolderSheetPage(const KPPredicateRef& rule, const QString& name)
{
    auto* page = new QWidget;
    auto* keeper = new KXSmartFolderGalleryKeeper(page);
    const std::shared_ptr<KXSmartFolderEditingViewController> editor = KXSmartFolderEditingViewController::create();
    // When the layout cannot be loaded the page stays empty, but the caller still gets a valid
    // widget.
    if (!editor)
        return page;
    keeper->kept.push_back(editor);
    editor->settingNameTextField()->setText(name);
    editor->predicateEditor()->setObjectValue(rule);
    // The rows come from code and not from a click, so the editor's action is called by hand to
    // fit the sheet's height to them.
    editor->predicateEditorChanged();
    QWidget* sheet = editor->window();
    // Changing the parent hides a widget and makes a former window a plain child, so the move, now
    // relative to the page, and the show have to follow it.
    sheet->setParent(page);
    sheet->move(0, 0);
    sheet->show();
    return page;
}

QWidget* kxBackupPanePage()
{
    auto* page = new QWidget;
    auto* keeper = new KXSmartFolderGalleryKeeper(page);
    keeper->folder = KPFolders::makeTemporaryFolder(QStringLiteral("gallery-preferences"));
    const QDir backup(QDir(keeper->folder).filePath(QStringLiteral("Backup")));
    // Each name carries its day folder, so the first pass creates Backup/Today and the second
    // finds it there, which mkpath also counts as success.
    for (const char* name :
         {"Today/2026-12-16_093000-type:regular-mv:88.kxdb.zip", "Today/2026-12-16_081500-type:manual-mv:88.kxdb.zip"}) {
        const QString path = backup.filePath(QString::fromUtf8(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("PK");
    }
    keeper->manager =
        std::make_unique<KDModelManager>(QDir(keeper->folder).filePath(QStringLiteral("Xandorack3.kxdb")), QString(), false);
    // The pane gets a bare pointer, so the manager has to be in the keeper before the pane is made
    // and has to outlive it.
    auto pane = std::make_shared<KXPreferencesBackupViewController>(keeper->manager.get());
    keeper->kept.push_back(pane);
    pane->view()->setParent(page);
    pane->view()->resize(560, 420);
    pane->view()->show();
    return page;
}

template <typename Pane> QWidget* kxPanePage(const std::function<void(Pane&)>& prepare)
{
    auto* page = new QWidget;
    auto* keeper = new KXSmartFolderGalleryKeeper(page);
    auto pane = std::make_shared<Pane>();
    keeper->kept.push_back(pane);
    // A pane without a view gives an empty page, and the prepare function is skipped because it
    // may reach for fields of that view.
    if (!pane->view())
        return page;
    // The label page passes an empty function, and calling an empty std::function would throw.
    if (prepare)
        prepare(*pane);
    pane->view()->setParent(page);
    pane->view()->show();
    return page;
}

} // namespace

void kxRegisterSmartFolderGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("smartFolder.create"), QSize(640, 250),
                     QStringLiteral("the new smart-folder sheet with a name row, a rating row at 4 and a date row on Today"),
                     [] {
                         return kxSmartFolderSheetPage(
                             KPPredicate::predicateWithFormat(QStringLiteral(
                                 "videoClip.name CONTAINS[c] \"A001\" AND videoClip.userInfo.rating == 4 AND "
                                 "videoClip.creationDate MATCHES \"com.korvane.simpleDatePicker.value.today\"")),
                             QStringLiteral("Untitled Smart Folder 1"));
                     }});
    gallery.addPage({QStringLiteral("smartFolder.edit.specificDate"), QSize(640, 200),
                     QStringLiteral("a smart folder's specific-date row with its date picker"), [] {
                         // Local midnight stands for the day. Equality with it is the form that
                         // transformPredicate gives a stored day range, so the row gets its value
                         // without a conversion.
                         const QDateTime day(QDate(2026, 12, 16), QTime(0, 0));
                         return kxSmartFolderSheetPage(
                             KPCompoundPredicate::andPredicateWithSubpredicates({KPComparisonPredicate::create(
                                 KPExpression::expressionForKeyPath(QStringLiteral("videoClip.shootingDate")),
                                 KPExpression::expressionForConstantValue(day), KPComparisonPredicateModifier::Direct,
                                 KPPredicateOperatorType::EqualTo)}),
                             QStringLiteral("Shot on Day 12"));
                     }});
    gallery.addPage({QStringLiteral("preferences.backup"), QSize(560, 420),
                     QStringLiteral("the backup pane over a sample library with two backups"), kxBackupPanePage});
    gallery.addPage({QStringLiteral("preferences.labels"), QSize(510, 300),
                     QStringLiteral("the label pane with the eight label names"),
                     [] { return kxPanePage<KXPreferencesLabelViewController>({}); }});
    gallery.addPage({QStringLiteral("preferences.kxarchive"), QSize(510, 90),
                     QStringLiteral("the sound-file pane with a chosen folder"), [] {
                         return kxPanePage<KXPreferencesKXArchiveViewController>([](KXPreferencesKXArchiveViewController& pane) {
                             // The path is only text put into the field; nothing here needs the
                             // folder to exist.
                             pane.soundFilePathField()->setText(QStringLiteral("/media/operator/SOUND/Day 12"));
                         });
                     }});
}
