#pragma once

#include "platform/ui/KPViewController.h"

#include <memory>
#include <vector>

class QPushButton;
class KDManagedObjectContext;
class KPManagedObject;
struct _xmlDoc;
struct _xmlNode;

// The user default naming the application server's model document.
extern const QString KXGenericInformationServerURLKey;

// A prototype pane that reads the library's model document from the local application server
// and finds the nodes of each entity; nothing is synchronised into the library.
class KXGenericInfoViewController : public KPViewController
{
    KP_OBJECT(KXGenericInfoViewController)
public:
    // Null when the layout cannot be built.
    static std::unique_ptr<KXGenericInfoViewController> create();
    KXGenericInfoViewController() = default;
    ~KXGenericInfoViewController() override;
    QString nibName() const override { return QStringLiteral("KXGenericInformationView"); }

    // The library whose entities are looked for; the shared library's main context when unset.
    void setManagedObjectContext(const std::shared_ptr<KDManagedObjectContext>& context) { mContext = context; }

    void download();
    void processAppServerModel();
    // The document read from the server, or null on any failure (nothing is shown).
    std::shared_ptr<_xmlDoc> completeModelFromAppServer() const;
    // Parses a document without network access, entity substitution or DTD loading.
    static std::shared_ptr<_xmlDoc> parseModelDocument(const QByteArray& data);
    void parseDocumentForCoreDataEntities(_xmlDoc* document);
    // Walks the nodes of one entity; synchronisation is not performed.
    virtual void processSyncForObjects(const std::vector<_xmlNode*>& nodes, const QString& entityName);
    // The one object of the entity whose uid is the node's uid child, else null.
    std::shared_ptr<KPManagedObject> fetchObject(_xmlNode* node, const QString& entityName) const;

    // "VideoClip" gives "video-clip".
    static QString elementNameForEntityName(const QString& entityName);
    // The largest document read.
    static constexpr qint64 maximumDocumentSize = 64 * 1024 * 1024;

    QPushButton* downloadButton = nullptr;

private:
    std::shared_ptr<KDManagedObjectContext> context() const;
    std::shared_ptr<KDManagedObjectContext> mContext;
};
