// Export of a generated graph of the test model, every object loaded, against a hand-written
// libxml2 loop that builds the same elements from values read once (no walk, no known set, no
// sorting), measured in one run: time and the growth of peak memory while building.

#include "datastore/KDFetchUtility.h"
#include "datastore/KDRandomModelInstanceGenerator.h"
#include "bench/xml/KDXMLBenchSupport.h"
#include "datastore/KDXMLGenerate.h"
#include "extensions/foundation/KUDateExtensions.h"

#include <QCoreApplication>
#include <cstdio>
#include <libxml/tree.h>
#include <random>

namespace {

// Borrows the bytes without copying. Passing a temporary is fine here because it lives until the
// end of the full call, and libxml2 copies names, values and text into its nodes.
const xmlChar* kdBenchChars(const QByteArray& bytes)
{
    return reinterpret_cast<const xmlChar*>(bytes.constData());
}

// Gives a double 16 significant digits and a float 7, so a third becomes 0.3333333 as a float.
// Booleans are written as 1 or 0 rather than as QVariant's true and false.
QString kdBenchText(const QVariant& value, KPAttributeType type)
{
    switch (type) {
    case KPAttributeType::Date:
        return KUDateExtensions::xmlConformString(value.toDateTime());
    case KPAttributeType::Double:
        return QString::number(value.toDouble(), 'g', 16);
    case KPAttributeType::Float:
        return QString::number(value.toDouble(), 'g', 7);
    case KPAttributeType::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

// One flat element per object with its typed attribute elements and a ref element per related
// object.
KDXMLDocument kdBenchBaseline(const QList<KPManagedObjectRef>& objects)
{
    KDXMLDocument document(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    xmlNode* root = xmlNewDocNode(document.get(), nullptr, reinterpret_cast<const xmlChar*>("Objects"), nullptr);
    xmlDocSetRootElement(document.get(), root);
    const auto& types = KDXMLGenerate::attributeTypesXMLStringDictionary();
    for (const KPManagedObjectRef& object : objects) {
        const KPEntityDescription* entity = object->entity();
        xmlNode* element = xmlNewDocNode(document.get(), nullptr, kdBenchChars(entity->name().toUtf8()), nullptr);
        xmlSetProp(element, reinterpret_cast<const xmlChar*>("id"),
                   kdBenchChars(object->valueForKey(QStringLiteral("uid")).toString().toUtf8()));
        for (const KPAttributeDescription* a : entity->attributes()) {
            const KPAttributeType type = a->attributeType();
            // These types have no plain text form here and get no element at all.
            if (type == KPAttributeType::BinaryData || type == KPAttributeType::Transformable ||
                type == KPAttributeType::ObjectID)
                continue;
            const QVariant value = object->valueForKey(a->name());
            // A date that is set yields two elements: for an attribute named "shot", first
            // "shotHumanReadable" with the formatted text, then "shot" with the XML form. An unset
            // date yields only the second, empty.
            if (type == KPAttributeType::Date && value.isValid()) {
                const QString human = KUDateExtensions::stringForDateStyleAndForTimeStyle(
                    value.toDateTime(), KPDateFormatterStyle::Short, KPDateFormatterStyle::Medium);
                xmlNode* h = xmlNewDocNode(document.get(), nullptr,
                                           kdBenchChars((a->name() + QStringLiteral("HumanReadable")).toUtf8()), nullptr);
                xmlAddChild(h, xmlNewDocText(document.get(), kdBenchChars(human.toUtf8())));
                xmlSetProp(h, reinterpret_cast<const xmlChar*>("type"), reinterpret_cast<const xmlChar*>("xs:string"));
                xmlAddChild(element, h);
            }
            xmlNode* child = xmlNewDocNode(document.get(), nullptr, kdBenchChars(a->name().toUtf8()), nullptr);
            // Without a value the element is still written, with its type but no text.
            if (value.isValid())
                xmlAddChild(child, xmlNewDocText(document.get(), kdBenchChars(kdBenchText(value, type).toUtf8())));
            auto it = types.constFind(int(type));
            if (it != types.constEnd())
                xmlSetProp(child, reinterpret_cast<const xmlChar*>("type"), kdBenchChars(it->toUtf8()));
            xmlAddChild(element, child);
        }
        for (const KPRelationshipDescription* r : entity->relationships()) {
            // A to-one relationship is wrapped in a list of one so that both kinds share the loop
            // below. That one entry may be null, which is why each target is checked.
            const QList<KPManagedObjectRef> related =
                r->isToMany() ? object->objectsForKey(r->name()) : QList<KPManagedObjectRef>{object->objectForKey(r->name())};
            for (const KPManagedObjectRef& target : related) {
                if (!target)
                    continue;
                xmlNode* ref = xmlNewDocNode(document.get(), nullptr, kdBenchChars(target->entity()->name().toUtf8()), nullptr);
                xmlSetProp(ref, reinterpret_cast<const xmlChar*>("ref"),
                           kdBenchChars(target->valueForKey(QStringLiteral("uid")).toString().toUtf8()));
                xmlSetProp(ref, reinterpret_cast<const xmlChar*>("relationship"), kdBenchChars(r->name().toUtf8()));
                xmlAddChild(element, ref);
            }
        }
        xmlAddChild(root, element);
    }
    return document;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const quint64 count = argc > 1 ? QByteArray(argv[1]).toULongLong() : 100000;
    KDXMLBenchStore store;
    {
        KDRandomModelInstanceGenerator generator(count, 10000, store.manager->managedObjectModel(), store.context);
        auto engine = std::make_shared<std::mt19937>(9);
        generator.setRandomSource([engine] { return quint32((*engine)()); });
        generator.startGenerationSimultaneouslyToOtherThreads(true);
    }
    KDManagedObjectContext& context = *store.context;
    // The generator worked in this same context; after the reset the objects are fetched anew.
    context.reset();
    // Every object loaded, and every one reachable from one reel.
    QList<KPManagedObjectRef> objects;
    // A fetch for a parent entity can also bring objects of its subentities. Comparing each
    // object's own entity with e keeps every object in the list once, since the baseline writes
    // one element per entry.
    for (const KPEntityDescription* e : store.manager->managedObjectModel()->entities())
        if (!e->isAbstract())
            for (const KPManagedObjectRef& o : KDFetchUtility::allObjectsForEntity(e->name(), &context, false)
                                                    .value_or(QList<KPManagedObjectRef>{}))
                if (o->entity() == e) {
                    // The result is dropped on purpose: reading a value loads the object now, so
                    // that neither timed side pays for it.
                    o->valueForKey(QStringLiteral("uid"));
                    objects.append(o);
                }
    // Held from here through all rounds until the unlock below, over both the linking and the
    // measurements.
    context.lock();
    auto root = context.insertNewObjectForEntityForName(QStringLiteral("Reel"));
    auto hub = context.insertNewObjectForEntityForName(QStringLiteral("Sample"));
    hub->setObjectForKey(root, QStringLiteral("owner"));
    // The export starts at the root reel and follows relationships, so loose objects are tied to
    // it: reels without a parent and media without a reel directly, tags and notes through the hub
    // sample, whose owner is the root. Takes and samples match no branch and are left as
    // generated.
    for (const KPManagedObjectRef& o : objects) {
        const QString& name = o->entity()->name();
        if (name == QLatin1String("Reel") && !o->objectForKey(QStringLiteral("parent")))
            root->addObjectForKey(o, QStringLiteral("children"));
        else if ((name == QLatin1String("Audio") || name == QLatin1String("Video")) && !o->objectForKey(QStringLiteral("reel")))
            root->addObjectForKey(o, QStringLiteral("media"));
        else if (name == QLatin1String("Tag"))
            hub->addObjectForKey(o, QStringLiteral("tags"));
        else if (name == QLatin1String("Note"))
            hub->addObjectForKey(o, QStringLiteral("notes"));
    }
    // Added only after the loop, which would otherwise make the root, a reel without a parent, its
    // own child. The baseline needs both in the list to write them too.
    objects.append(root);
    objects.append(hub);
    KDXMLGenerateProvider provider;
    // An empty set ignores no property, so the export leaves nothing out that the baseline has to
    // write.
    provider.ignoredProperties = [](const KPManagedObject&) { return QSet<QString>{}; };
    KDXMLEntityInstances listed;
    for (const KPEntityDescription* e : store.manager->managedObjectModel()->entities()) {
        listed.insert(e);
        KDXMLGenerateProviders::registerProvider(e->name(), provider);
    }

    // Start values above any real time, so the first round replaces them.
    double exportSeconds = 1e9, baselineSeconds = 1e9;
    qint64 exportPeak = 0, baselinePeak = 0;
    int exported = 0;
    // Keeps the fastest time but the largest memory growth of the three rounds: times of 1.2, 1.0
    // and 1.1 s give 1.0, growths of 90, 100 and 95 MiB give 100.
    for (int round = 0; round < 3; ++round) {
        // The reset comes before the reading, so the peak starts from about the same level as
        // "before" and the difference is what the build added.
        kdBenchResetPeak();
        qint64 before = kdBenchResidentBytes();
        {
            // Declared outside the timed call, so freeing the finished document is not timed. The
            // block ends its life before the next reset, which keeps it out of the other side's
            // figures.
            KDXMLDocument document;
            baselineSeconds = std::min(baselineSeconds, kdBenchSeconds([&] { document = kdBenchBaseline(objects); }));
            baselinePeak = std::max(baselinePeak, kdBenchPeakResidentBytes() - before);
        }
        kdBenchResetPeak();
        before = kdBenchResidentBytes();
        {
            KDXMLDocument document;
            exportSeconds = std::min(exportSeconds, kdBenchSeconds([&] {
                                         document = KDXMLGenerate::xmlDocumentWithEntityInstances(*root, listed, {});
                                     }));
            // Read before the walk below, so that only the export is measured.
            exportPeak = std::max(exportPeak, kdBenchPeakResidentBytes() - before);
            // Started again each round, so the printed number is that of one document and not the
            // sum of three.
            exported = 0;
            // Visits every node in document order without recursion: down to the first child, else
            // on to the next sibling. Only elements with an "id" count, so reference elements,
            // which carry "ref", and text nodes do not.
            for (xmlNode* n = xmlDocGetRootElement(document.get()); n;) {
                if (xmlHasProp(n, reinterpret_cast<const xmlChar*>("id")))
                    ++exported;
                if (n->children) {
                    n = n->children;
                    continue;
                }
                // At the end of a sibling list, climbs until a node has a next sibling. Above the
                // root element the parent is the document, not an element, so n becomes null and
                // the walk ends.
                while (n && !n->next)
                    n = n->parent && n->parent->type == XML_ELEMENT_NODE ? n->parent : nullptr;
                if (n)
                    n = n->next;
            }
        }
    }
    context.unlock();
    // The two numbers belong together: far fewer exported than loaded would mean that the export
    // did less work than the baseline and the ratios below say little.
    std::printf("objects loaded %lld, exported with id %d\n", static_cast<long long>(objects.size()), exported);
    kdBenchPrintRatio("export time against the hand-written libxml2 loop", exportSeconds, baselineSeconds, 2.0, "s");
    kdBenchPrintRatio("export peak memory growth against the hand-written loop's", exportPeak / 1048576.0,
                      baselinePeak / 1048576.0, 1.5, "MiB");
    return 0;
}
