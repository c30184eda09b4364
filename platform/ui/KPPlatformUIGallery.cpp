/*
 * Builds four sample pages for a widget gallery: an alert, validated actions, binding placeholders
 * and a tree selection. The registration function at the end hands the gallery a builder function
 * for each page along with its name, size and description. A builder returns a widget without a
 * parent and fills it with fixed sample data. Controllers and targets that are not widgets are
 * passed to keep(), which ties their lifetime to the page, so the raw pointers used in bindings
 * and models stay valid while the page is in use.
 */
#include "platform/ui/KPPlatformUIGallery.h"

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPBinding.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPTreeController.h"
#include "platform/ui/KPTreeModel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace {
// Keeps a page's model objects alive as long as its widget.
class KPGalleryKeeper : public QObject
{
public:
    explicit KPGalleryKeeper(QObject* owner) : QObject(owner) { setObjectName(QStringLiteral("kpGalleryKeeper")); }
    // A shared_ptr<void> still runs the deleter of the original type, so objects of unrelated
    // classes can share one list.
    std::vector<std::shared_ptr<void>> kept;
};

template <typename T> T* keep(QWidget* page, std::shared_ptr<T> object)
{
    // Found by name: without a meta-object of its own, a cast by type would take any child.
    auto* keeper = dynamic_cast<KPGalleryKeeper*>(
        page->findChild<QObject*>(QStringLiteral("kpGalleryKeeper"), Qt::FindDirectChildrenOnly));
    if (!keeper)
        keeper = new KPGalleryKeeper(page);
    T* raw = object.get();
    // The raw pointer is taken before the move, which leaves the parameter empty. It is valid
    // until the page deletes its keeper.
    keeper->kept.push_back(std::move(object));
    return raw;
}

QVariant galleryObject(const QVariantMap& values)
{
    // Wrapped as an object so that the controllers below can reach its values by key path, such as
    // "name".
    return kpObjectValue(std::make_shared<KPMutableDictionary>(values));
}

QWidget* alertPage()
{
    // The alert only carries the texts here; it is not presented, and the page rebuilds its look
    // from ordinary widgets.
    KPAlert alert;
    alert.messageText = QStringLiteral("Eject the card “A001” before the copy is verified?");
    alert.informativeText = QStringLiteral("The copies of this card have not been read back yet.");
    alert.buttons = {QStringLiteral("Eject"), QStringLiteral("Cancel")};

    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    auto* message = new QLabel(alert.messageText, page);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setWordWrap(true);
    auto* informative = new QLabel(alert.informativeText, page);
    informative->setWordWrap(true);
    auto* box = new QCheckBox(QStringLiteral("Don't show this message again"), page);
    box->setChecked(true);
    layout->addWidget(message);
    layout->addWidget(informative);
    layout->addWidget(box);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Walked backwards, so Eject and Cancel appear as Cancel, Eject from left to right: the first
    // button of the list ends at the right edge and is the default.
    for (auto it = alert.buttons.crbegin(); it != alert.buttons.crend(); ++it) {
        auto* button = new QPushButton(*it, page);
        button->setDefault(*it == alert.buttons.front());
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    return page;
}

// A target answering one action, valid or not.
class KPGalleryTarget : public KPResponder
{
public:
    KPGalleryTarget(const QString& action, bool valid) : mValid(valid)
    {
        // The handler is empty, so the action is registered but choosing it does nothing.
        setActionHandler(action, [](QObject*) {});
    }
    bool respondsToAction(const QString& action) const override
    {
        // An invalid target denies the action even though its handler is registered.
        return mValid && KPResponder::respondsToAction(action);
    }

private:
    bool mValid;
};

QWidget* actionsPage()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* open = keep(page, std::make_shared<KPGalleryTarget>(QStringLiteral("openClip:"), true));
    auto* play = keep(page, std::make_shared<KPGalleryTarget>(QStringLiteral("play:"), false));

    auto* layout = new QHBoxLayout(page);
    auto* menu = new QMenu(page);
    // Shown in place, as a menu looks while open.
    menu->setWindowFlags(Qt::Widget);
    // Menu and buttons are built from the same pairs, so both show the same two actions with the
    // same targets.
    const std::pair<const char*, KPResponder*> items[] = {{"openClip:", open}, {"play:", play}};
    for (const auto& [action, target] : items) {
        auto* item = new KPAction(action == QLatin1String("play:") ? QStringLiteral("Play") : QStringLiteral("Open Clip"),
                                  QString::fromLatin1(action), menu);
        item->setTarget(target);
        menu->addAction(item);
    }
    // Runs after the items have their targets and are in the menu, since validation works on what
    // the menu holds at that moment.
    KPAction::validateMenu(menu);
    layout->addWidget(menu, 0, Qt::AlignTop);

    auto* buttons = new QVBoxLayout;
    for (const auto& [action, target] : items) {
        auto* button = new QPushButton(action == QLatin1String("play:") ? QStringLiteral("Play") : QStringLiteral("Open Clip"), page);
        // A button is no KPAction, so its state is asked for directly, with the same action name
        // and target as the menu item.
        button->setEnabled(KPApplication::shared().validateItem({QString::fromLatin1(action)}, target));
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    return page;
}

QWidget* placeholdersPage()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* layout = new QFormLayout(page);
    auto* several = keep(page, std::make_shared<KPArrayController>());
    several->setContent({galleryObject({{QStringLiteral("name"), QStringLiteral("A001C003")}}),
                         galleryObject({{QStringLiteral("name"), QStringLiteral("A001C004")}})});
    // The indexes refer to the content, so they are set after it. Two selected clips with
    // different names have no single value to show.
    several->setSelectionIndexes({0, 1});
    // This controller gets neither content nor selection, which makes the Reel row the case
    // without a selection.
    auto* none = keep(page, std::make_shared<KPArrayController>());
    auto* single = keep(page, std::make_shared<KPArrayController>());
    // The object has a name but no camera, so "selection.camera" finds one selected object and no
    // value in it.
    single->setContent({galleryObject({{QStringLiteral("name"), QStringLiteral("A002C001")}})});
    single->setSelectionIndexes({0});

    // All three rows share these options; the state of the row's controller decides which text
    // applies.
    KPBindingOptions options;
    options.multipleValuesPlaceholder = QStringLiteral("Multiple Values");
    options.noSelectionPlaceholder = QStringLiteral("No Selection");
    options.nullPlaceholder = QStringLiteral("No Camera");
    const std::tuple<const char*, KPArrayController*, const char*> rows[] = {
        {"Clip", several, "selection.name"}, {"Reel", none, "selection.name"}, {"Camera", single, "selection.camera"}};
    for (const auto& [label, controller, keyPath] : rows) {
        auto* field = new QLineEdit(page);
        KPBinding::bind(field, QStringLiteral("value"), controller, QString::fromLatin1(keyPath), options);
        layout->addRow(QString::fromLatin1(label), field);
    }
    return page;
}

QWidget* treePage()
{
    // The tree view itself is the page, so the keeper and the model both hang from it.
    auto* tree = new QTreeView;
    auto* controller = keep(tree, std::make_shared<KPTreeController>());
    const QVariant c = galleryObject({{QStringLiteral("name"), QStringLiteral("C  A001C001.mov")}});
    const QVariant d = galleryObject({{QStringLiteral("name"), QStringLiteral("D  A001C002.mov")}});
    controller->setChildrenKeyPath(QStringLiteral("children"));
    controller->setContent(QVariantList{
        galleryObject({{QStringLiteral("name"), QStringLiteral("A  Day 1")}}),
        galleryObject({{QStringLiteral("name"), QStringLiteral("B  Card A001")}, {QStringLiteral("children"), QVariantList{c, d}}})});
    // The path {1, 1} counts from zero: the second root, B, and its second child, D.
    controller->setSelectionIndexPaths({{1, 1}});
    // The model takes the controller by reference, and the keeper on the same tree keeps that
    // controller alive.
    auto* model = new KPTreeModel(*controller, {{QStringLiteral("Name"), QStringLiteral("name")}}, tree);
    tree->setModel(model);
    tree->expandAll();
    // The view's selection is filled here from the controller's nodes. This has to follow
    // setModel(), which gives the view a new selection model and would discard an earlier
    // selection.
    for (KPTreeNode* node : controller->selectedNodes())
        tree->selectionModel()->select(model->indexForNode(node), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return tree;
}
} // namespace

void kpRegisterPlatformUIGalleryPages(KPGallery& gallery)
{
    // The builder is passed uncalled, so registering a page creates no widgets.
    gallery.addPage({QStringLiteral("platform.alert.suppression"), QSize(460, 180),
                     QStringLiteral("An alert with its suppression box ticked"), alertPage});
    gallery.addPage({QStringLiteral("platform.actions.validation"), QSize(360, 160),
                     QStringLiteral("A menu and two buttons; the target of Play is invalid"), actionsPage});
    gallery.addPage({QStringLiteral("platform.bindings.placeholders"), QSize(380, 140),
                     QStringLiteral("Fields bound to two selected clips, to no selection and to a missing value"),
                     placeholdersPage});
    gallery.addPage({QStringLiteral("platform.tree.selection"), QSize(300, 200),
                     QStringLiteral("A tree controller's outline with D selected"), treePage});
}
