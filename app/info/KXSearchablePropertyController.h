#pragma once

#include "shared/shell/KXMainAbstractViewController.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <memory>

class KDManagedObjectContext;
class KPArrayController;
class QTableView;

// Lists the searchable properties in a table and seeds the library with the default sections
// of the resource "defaultsections.plist": the one-time set-up creates every default section
// the library lacks (found by name) and sorts the list by the key's name; addSection gives the
// current clip the properties of the clip template (entity class "Take"). A layout makes it
// and connects its two outlets. Main thread.
class KXSearchablePropertyController : public KXMainAbstractViewController
{
    KP_OBJECT(KXSearchablePropertyController)
public:
    KXSearchablePropertyController();
    ~KXSearchablePropertyController() override;

    void initialize() override;
    // The layout's outlets are set: the set-up runs once.
    void viewDidLoad() override;
    void createDefaultSections();
    // The sender is not used.
    void addSection(const QVariant& sender = QVariant());

    std::shared_ptr<KPArrayController> searchablePropertiesArrayController() const { return mArrayController; }
    // The table shows the controller's arranged objects (key name, value), kept in step.
    void setSearchablePropertiesArrayController(std::shared_ptr<KPArrayController> controller);
    QTableView* searchablePropertiesTableView() const { return mTableView; }
    void setSearchablePropertiesTableView(QTableView* tableView);
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;

    // The library worked on: the model manager's main context unless one is set.
    KDManagedObjectContext* managedObjectContext() const;
    void setManagedObjectContext(std::shared_ptr<KDManagedObjectContext> context) { mContext = std::move(context); }

    // The sections of "defaultsections.plist" in the main bundle's resources; empty when the
    // resource is missing or its root is no array.
    static QVariantList defaultSections();

private:
    void reloadTable();

    std::shared_ptr<KPArrayController> mArrayController;
    QPointer<QTableView> mTableView;
    std::shared_ptr<KDManagedObjectContext> mContext;
};
