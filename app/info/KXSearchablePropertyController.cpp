/*
 * Lists searchable properties in a two-column table and creates the default sections a library
 * lacks. The layout makes the table and supplies an array controller; from then on a change of its
 * arranged objects, reported by key-value observing, rebuilds the rows. The one-time set-up runs
 * when the view has loaded. Adding a section goes to the model only: addSection does not touch the
 * table itself, which changes when the array controller reports new objects.
 */
#include "app/info/KXSearchablePropertyController.h"

#include "datastore/KDTransactionGuard.h"
#include "model/KXManagedObjectContextSearchableProperties.h"
#include "model/KXSearchableProperty.h"
#include "model/KXSearchablePropertyKey.h"
#include "model/KXSearchablePropertyTemplate.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPError.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPPropertyList.h"
#include "platform/store/predicates/KPSortDescriptor.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXSelectionController.h"

#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXSearchablePropertyController, KXMainAbstractViewController);

namespace {

const QString kKXClipTemplateEntity = QStringLiteral("Take");
const QString kKXArrangedObjects = QStringLiteral("arrangedObjects");

// The table of the properties (key, value) and the button that adds the clip template's.
const KPLayoutRegistration kxSearchablePropertyLayout("KXSearchablePropertyController", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXSearchablePropertyController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* table = new QTableView(view);
    table->setObjectName(QStringLiteral("searchablePropertiesTableView"));
    auto* model = new QStandardItemModel(0, 2, table);
    model->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    table->setModel(model);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table);
    auto* add = new QPushButton(QStringLiteral("Add Section"), view);
    // The view is the connection's context object, so the connection ends with it. The controller
    // is captured as a plain pointer and must exist as long as the button can be clicked.
    QObject::connect(add, &QPushButton::clicked, view, [controller] { controller->addSection(); });
    layout->addWidget(add, 0, Qt::AlignLeft);
    // An array controller set before the layout runs is kept. It comes before the table, so the
    // first reload finds no table and returns, and setting the table fills the rows.
    if (!controller->searchablePropertiesArrayController())
        controller->setSearchablePropertiesArrayController(std::make_shared<KPArrayController>());
    controller->setSearchablePropertiesTableView(table);
    return view;
});

} // namespace

KXSearchablePropertyController::KXSearchablePropertyController() = default;

KXSearchablePropertyController::~KXSearchablePropertyController()
{
    // Goes through the setter so that this object is removed as an observer before it is
    // destroyed.
    setSearchablePropertiesArrayController(nullptr);
    mTableView = nullptr;
}

void KXSearchablePropertyController::setSearchablePropertiesArrayController(std::shared_ptr<KPArrayController> controller)
{
    // The old controller has to lose its observer before the pointer is replaced, since afterwards
    // nothing here could reach it.
    if (mArrayController)
        mArrayController->removeObserver(this, kKXArrangedObjects);
    mArrayController = std::move(controller);
    if (mArrayController)
        mArrayController->addObserver(this, kKXArrangedObjects);
    reloadTable();
}

void KXSearchablePropertyController::setSearchablePropertiesTableView(QTableView* tableView)
{
    mTableView = tableView;
    reloadTable();
}

void KXSearchablePropertyController::observeValueForKeyPath(const QString& keyPath, KPObject* object,
                                                            const KPKeyValueChange& change)
{
    // The object is compared too, so that a change of the same key path on another object goes to
    // the base class.
    if (keyPath == kKXArrangedObjects && mArrayController && object == mArrayController.get())
        reloadTable();
    else
        KXMainAbstractViewController::observeValueForKeyPath(keyPath, object, change);
}

void KXSearchablePropertyController::reloadTable()
{
    // Without a table, or with a table whose model is not a QStandardItemModel, there is nothing
    // to fill.
    auto* model = mTableView ? qobject_cast<QStandardItemModel*>(mTableView->model()) : nullptr;
    if (!model)
        return;
    // The rows are rebuilt from nothing on each reload, so a missing array controller leaves the
    // table empty.
    model->setRowCount(0);
    if (!mArrayController)
        return;
    for (const QVariant& value : mArrayController->arrangedObjects()) {
        const auto property = kpObjectFromValue<KXSearchableProperty>(value);
        if (!property)
            continue;
        const KXSearchablePropertyKeyRef key = property->key();
        // A property without a key still gets a row, with an empty first column. The model takes
        // ownership of the items.
        model->appendRow({new QStandardItem(key ? key->key() : QString()), new QStandardItem(property->value().toString())});
    }
}

void KXSearchablePropertyController::initialize()
{
    if (isInitialized())
        return;
    createDefaultSections();
    // Sorts by the name inside the property's key object, ascending. This is skipped when no array
    // controller has been set by now, and the set-up does not run a second time to make up for it.
    if (mArrayController)
        mArrayController->setSortDescriptors({KPSortDescriptor(QStringLiteral("key.key"), true)});
    setInitialized(true);
}

void KXSearchablePropertyController::viewDidLoad()
{
    KXMainAbstractViewController::viewDidLoad();
    if (!isInitialized())
        initialize();
}

KDManagedObjectContext* KXSearchablePropertyController::managedObjectContext() const
{
    // A context set by hand wins over the model manager's. The caller gets a plain pointer and
    // does not own the context.
    if (mContext)
        return mContext.get();
    const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
    return manager ? manager->managedObjectContext().get() : nullptr;
}

QVariantList KXSearchablePropertyController::defaultSections()
{
    const QString path = KPBundle::mainBundle().pathForResource(QStringLiteral("defaultsections"), QStringLiteral("plist"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QVariant root = kpPropertyListFromData(file.readAll());
    // A root of another type, such as a dictionary, counts as no sections, so
    // createDefaultSections then adds nothing.
    return root.typeId() == QMetaType::QVariantList ? root.toList() : QVariantList();
}

void KXSearchablePropertyController::createDefaultSections()
{
    KDManagedObjectContext* context = managedObjectContext();
    KDTransactionGuard transaction(context);
    if (!context)
        return;
    const QVariantList sections = defaultSections();
    for (qsizetype index = 0; index < sections.size(); ++index) {
        const QVariantMap section = sections.at(index).toMap();
        const QString name = section.value(QStringLiteral("name")).toString();
        // The name decides whether a section exists, so running this again creates no second
        // section of the same name.
        if (XMSearchableProperties::searchablePropertiesSectionWithName(context, name))
            continue;
        // The index is the place in the resource, not a count of the sections made. If the second
        // of three sections exists, the third is still created with index 2.
        XMSearchableProperties::createTemplatesForSection(context, section, index);
    }
    // One transaction spans the whole loop and ends after the last section.
    transaction.end();
}

void KXSearchablePropertyController::addSection(const QVariant& sender)
{
    (void)sender;
    KDManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    const QList<KXSearchablePropertyTemplateRef> templates =
        XMSearchableProperties::allSearchablePropertiesTemplatesForEntity(context, kKXClipTemplateEntity);
    const KXVideoVersionRef version = KXSelectionController::sharedController()->currentVideoVersion();
    // The clip is reached through the current version, so without a current version nothing is
    // added.
    const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
    if (templates.isEmpty() || !clip)
        return;
    // Only the first template of the entity is used, even when there are several.
    XMSearchableProperties::addSearchablePropertiesForKeysFromTemplate(context, templates.first(), clip);
}
