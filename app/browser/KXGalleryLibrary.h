#pragma once

#include <QString>
#include <memory>

class KDManagedObjectContext;
class KDModelManager;
class QWidget;

// A new library on the installed model in a temporary folder, with its main context, for the
// gallery's sample data; no context when the model cannot be opened.
struct KXGalleryLibrary
{
    explicit KXGalleryLibrary(const QString& folderPrefix);
    ~KXGalleryLibrary();

    QString folder;
    std::unique_ptr<KDModelManager> manager;
    std::shared_ptr<KDManagedObjectContext> context;
};

// A page on the gallery's dark ground showing the view, which keeps the owner (the controller of
// the view) alive as long as it lives.
QWidget* kxGalleryControllerPage(std::shared_ptr<void> owner, QWidget* view);
