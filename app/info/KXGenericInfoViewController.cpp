/*
 * Downloads an XML model document from a configurable HTTP address and looks in it for elements
 * that match the entities of the library's object model. The Download button starts a chain that
 * runs to its end before the click handler returns: fetch, parse, then one XPath search per
 * entity, whose nodes go to processSyncForObjects. A failing step yields null or returns early,
 * without a message. The address is read from the user defaults, so its default value is
 * registered before each read. Separately, fetchObject finds the library object that belongs to a
 * node by its uid.
 */
#include "app/info/KXGenericInfoViewController.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/KPPersistentStoreCoordinator.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXModelManager.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QVBoxLayout>
#include <libxml/parser.h>
#include <libxml/xpath.h>

KP_REGISTER_CLASS(KXGenericInfoViewController, KPViewController);

const QString KXGenericInformationServerURLKey = QStringLiteral("genericInformationServerURL");

namespace {
const KPLayoutRegistration kKXGenericInformationLayout("KXGenericInformationView", [](KPResponder& owner) -> QWidget* {
    auto* pane = dynamic_cast<KXGenericInfoViewController*>(&owner);
    if (!pane)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXGenericInformationView"));
    auto* layout = new QVBoxLayout(view);
    pane->downloadButton = new QPushButton(QStringLiteral("Download"), view);
    pane->downloadButton->setObjectName(QStringLiteral("downloadButton"));
    // The view is the connection's context, so the connection ends with it; the lambda holds a
    // bare pointer, so the pane must outlive any click.
    QObject::connect(pane->downloadButton, &QPushButton::clicked, view, [pane] { pane->download(); });
    layout->addWidget(pane->downloadButton);
    layout->addStretch();
    return view;
});

// Registered on first use, never during static initialisation: the standard defaults must not
// be opened before the program's bundle, which names their file, is registered.
void kxRegisterGenericInformationDefaults()
{
    // The static's initialiser runs once; later calls find it done, so callers may call this
    // freely.
    static const bool registered = [] {
        KPUserDefaults::standardUserDefaults().registerDefaults(
            {{KXGenericInformationServerURLKey, QStringLiteral("http://127.0.0.1:3000/.complete_model")}});
        return true;
    }();
    (void)registered;
}

// In milliseconds. Qt aborts the transfer when no data moves for this long, so it does not limit
// the total time of a download that keeps progressing.
constexpr int kKXGenericInformationTimeout = 5000;

// The nodes an XPath expression selects in a document or below a node.
std::vector<xmlNodePtr> kxGenericSelectNodes(xmlDocPtr document, xmlNodePtr context, const QString& path)
{
    // The pointers are borrowed from the document, which must outlive the list.
    std::vector<xmlNodePtr> nodes;
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> xpath(xmlXPathNewContext(document), xmlXPathFreeContext);
    if (!xpath)
        return nodes;
    // Needed for relative paths such as the one in fetchObject; an absolute path starts at the
    // document's root anyway.
    if (context)
        xpath->node = context;
    const QByteArray expression = path.toUtf8();
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.constData()), xpath.get()), xmlXPathFreeObject);
    // A malformed expression gives no result, one that yields a number or text has another type,
    // and an empty match may have no node set; all end as an empty list.
    if (!result || result->type != XPATH_NODESET || !result->nodesetval)
        return nodes;
    for (int index = 0; index < result->nodesetval->nodeNr; ++index)
        nodes.push_back(result->nodesetval->nodeTab[index]);
    return nodes;
}
} // namespace

std::unique_ptr<KXGenericInfoViewController> KXGenericInfoViewController::create()
{
    kxRegisterGenericInformationDefaults();
    auto controller = std::make_unique<KXGenericInfoViewController>();
    if (!controller->loadView())
        return nullptr;
    return controller;
}

KXGenericInfoViewController::~KXGenericInfoViewController() = default;

void KXGenericInfoViewController::download()
{
    processAppServerModel();
}

void KXGenericInfoViewController::processAppServerModel()
{
    // Held until the parsing is over, because the selected nodes point into it.
    const auto document = completeModelFromAppServer();
    if (document)
        parseDocumentForCoreDataEntities(document.get());
}

std::shared_ptr<_xmlDoc> KXGenericInfoViewController::completeModelFromAppServer() const
{
    // Repeated here because a controller need not have been made by create().
    kxRegisterGenericInformationDefaults();
    const QUrl address(KPUserDefaults::standardUserDefaults().stringForKey(KXGenericInformationServerURLKey),
                       QUrl::StrictMode);
    // Other schemes, such as file, are refused before a request is made.
    if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
        return nullptr;
    QNetworkAccessManager network;
    QNetworkRequest request(address);
    request.setTransferTimeout(kKXGenericInformationTimeout);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        // The announced total stops an oversized download early; it is -1 when the server names no
        // length, and then only the bytes received so far can trip the limit.
        if (received > maximumDocumentSize || total > maximumDocumentSize) {
            // Set before the abort, since aborting emits finished and so ends the wait below.
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would not emit the signal again, and the loop would wait
    // forever. Holding back user input keeps a second click on Download from starting a nested
    // download; such clicks are delivered later.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Only schedules the deletion, so the reply can still be read in the lines below.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP response the status attribute is empty and converts to 0, which fails the
    // range check as well.
    if (tooLarge || reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
        return nullptr;
    return parseModelDocument(reply->readAll());
}

std::shared_ptr<_xmlDoc> KXGenericInfoViewController::parseModelDocument(const QByteArray& data)
{
    // Checks the size again for data that did not come through the download.
    if (data.isEmpty() || data.size() > maximumDocumentSize)
        return nullptr;
    // The document comes from any process on the port: no network access, no entity
    // substitution and no external DTD, so it can name no other resource to read.
    const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // With no encoding given, libxml2 goes by the document's own declaration. Recovery is not
    // asked for, so a malformed document gives null instead of a partial tree.
    xmlDocPtr document = xmlReadMemory(data.constData(), int(data.size()), nullptr, nullptr, options);
    if (!document)
        return nullptr;
    return std::shared_ptr<_xmlDoc>(document, xmlFreeDoc);
}

QString KXGenericInfoViewController::elementNameForEntityName(const QString& entityName)
{
    // If the expansion gives "Video Clip", the element name is "video-clip". The result is put
    // into an XPath expression as it is, so it must be a valid XML name.
    return KUStringSequenceCompare::stringByExpandingCamelCase(entityName).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

std::shared_ptr<KDManagedObjectContext> KXGenericInfoViewController::context() const
{
    // A context set on the controller takes precedence over the shared manager's; with neither,
    // the result is null and callers stop.
    if (mContext)
        return mContext;
    KXModelManager* shared = KXModelManager::existingSharedModelManager();
    return shared ? shared->managedObjectContext() : nullptr;
}

void KXGenericInfoViewController::parseDocumentForCoreDataEntities(_xmlDoc* document)
{
    const auto library = context();
    if (!document || !library || !library->persistentStoreCoordinator())
        return;
    const KPManagedObjectModelRef model = library->persistentStoreCoordinator()->managedObjectModel();
    if (!model)
        return;
    for (const KPEntityDescription* entity : model->entities()) {
        // The path starts at the document itself, so the root element can match as well as any
        // nested one. An unprefixed name matches only elements in no namespace.
        const QString path = QStringLiteral("/descendant-or-self::") + elementNameForEntityName(entity->name());
        const auto nodes = kxGenericSelectNodes(document, nullptr, path);
        if (!nodes.empty())
            processSyncForObjects(nodes, entity->name());
    }
}

void KXGenericInfoViewController::processSyncForObjects(const std::vector<_xmlNode*>&, const QString&)
{
    // Synchronisation is not performed: the library is left as it is.
}

std::shared_ptr<KPManagedObject> KXGenericInfoViewController::fetchObject(_xmlNode* node, const QString& entityName) const
{
    const auto library = context();
    if (!node || !library)
        return nullptr;
    // Takes only the node's direct uid children, so uids of nested objects do not count. None or
    // several leave the object undetermined.
    const auto uids = kxGenericSelectNodes(node->doc, node, QStringLiteral("self::*/child::uid"));
    if (uids.size() != 1)
        return nullptr;
    xmlChar* content = xmlNodeGetContent(uids.front());
    // Copied into a QString before the libxml2 buffer is freed; trimming drops line breaks and
    // indentation around the uid.
    const QString uid = QString::fromUtf8(reinterpret_cast<const char*>(content)).trimmed();
    xmlFree(content);
    KPFetchRequest request(entityName);
    request.setPredicate(KPPredicate::predicateWithFormat(QStringLiteral("uid == %@"), {uid}));
    const QList<KPManagedObjectRef> found = library->executeFetchRequest(request);
    // With duplicates in the library the answer is null rather than an arbitrary one of them.
    return found.size() == 1 ? found.first() : nullptr;
}
