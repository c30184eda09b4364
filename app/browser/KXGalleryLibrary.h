#pragma once

#include <QString>
#include <memory>

class KDManagedObjectContext;
class KDModelManager;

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
