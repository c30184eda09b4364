/*
 * Exports small hand-built object graphs as XML and compares the result with expected documents, a
 * golden file and the verdict of external tools. A test builds objects through the helper class,
 * registers providers that say which properties to ignore, picks the entities that may appear, and
 * then runs the two export steps, document first and bytes second. Providers are kept per entity
 * name outside the test objects, so they are cleared around each test and between the cases of the
 * table. Small graphs are compared in canonical form, while the golden document must match byte
 * for byte.
 */
#include "datastore/KDXMLGenerate.h"
#include "datastore/tests/KDXMLTestSupport.h"

#include "extensions/foundation/KUDateExtensions.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <libxml/tree.h>

namespace {

// Names the Sample properties these tests deal with, so that a case can silence them together, or
// remove one name from a copy to export just that property.
const QSet<QString> kdXMLAllSampleProperties{
    "uid",     "creationDate", "name", "count16",  "count32", "count64", "amount", "ratio", "gain", "enabled",
    "shotDate", "thumbnail",   "settings", "origin", "misc", "rating", "owner",  "tags",  "notes", "primaryNote",
    "clip"};

// Ignores the listed properties of objects of the entity.
void kdXMLIgnore(const QString& entity, const QSet<QString>& ignored)
{
    KDXMLGenerateProvider provider;
    // The set is captured by value because the provider stays registered after this function has
    // returned.
    provider.ignoredProperties = [ignored](const KPManagedObject&) { return ignored; };
    KDXMLGenerateProviders::registerProvider(entity, provider);
}

// Takes out the providers for each entity name used in these tests, whether or not one is
// registered at the moment.
void kdXMLClearProviders()
{
    for (const char* name : {"Sample", "Reel", "Take", "Tag", "Note", "Media", "Audio", "Video"})
        KDXMLGenerateProviders::removeProvider(QString::fromLatin1(name));
}

// Clears the providers before and after each test: before, so that leftovers of other tests in the
// same process have no effect, and after, so that none are left behind for them.
class KDXMLGenerateTest : public ::testing::Test
{
public:
    void SetUp() override { kdXMLClearProviders(); }
    void TearDown() override { kdXMLClearProviders(); }

    // Inserts an object and sets its uid, which becomes the id in the XML. A null name leaves the
    // attribute unset, so make("Sample", "S1") produces an object without a name.
    std::shared_ptr<KDXMLTestObject> make(const char* entity, const QString& uid, const QString& name = {})
    {
        // The cast gives access to setExtraValue of the test class. It would yield null for an
        // object of another class, and the next line uses the result unchecked.
        auto object = std::dynamic_pointer_cast<KDXMLTestObject>(
            fixture.context->insertNewObjectForEntityForName(QString::fromLatin1(entity)));
        object->setValueForKey(uid, QStringLiteral("uid"));
        // An entity with an attribute called text receives the name there, others in name.
        if (!name.isNull())
            object->setValueForKey(name, object->entity()->attributeNamed("text") ? QStringLiteral("text")
                                                                                  : QStringLiteral("name"));
        return object;
    }
    // Turns names into the set of entities that may get elements of their own in the export.
    KDXMLEntityInstances entities(const QStringList& names) const
    {
        KDXMLEntityInstances result;
        for (const QString& name : names)
            result.insert(fixture.manager->managedObjectModel()->entityNamed(name));
        return result;
    }
    const KPEntityDescription* entity(const char* name) const
    {
        return fixture.manager->managedObjectModel()->entityNamed(QString::fromLatin1(name));
    }

    KDXMLStoreFixture fixture;
};

// The canonical form of a document, blanks between elements dropped.
QByteArray kdXMLCanonical(const QByteArray& xml)
{
    QByteArray output;
    QByteArray errors;
    int exitCode = -1;
    // Canonical XML fixes attribute order, quoting and the form of empty elements, and omits the
    // declaration. Expected documents can therefore be written with indentation and short tags. On
    // failure the tool's errors are returned, so the comparison prints them.
    if (!kdXMLRunTool("xmllint", {"--noblanks", "--huge", "--c14n", "-"}, xml, &output, &exitCode, &errors) ||
        exitCode != 0)
        return "not well-formed: " + errors;
    return output;
}

QString kdXMLWrite(const QString& folder, const char* name, const QByteArray& data)
{
    // The file is closed, and so fully written, when the QFile goes out of scope, before the
    // caller hands the path to a tool.
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
    return path;
}

// One row of the table test. The build function creates the graph in the test's context, fills the
// entity set and the sorting infos through its references, and returns the root object of the
// export.
struct KDXMLExportCase
{
    const char* name;
    std::function<KPManagedObjectRef(KDXMLGenerateTest&, KDXMLEntityInstances&, KDXMLSortingInfos&)> build;
    QString expected; // empty: no root element
};

} // namespace

// Runs each case through the same export and compares canonical forms. The cases share one
// context, one log and the registered providers, so the loop at the end resets all three before
// each build.
TEST_F(KDXMLGenerateTest, DocumentsOfSmallGraphs)
{
    if (!kdXMLToolAvailable("xmllint"))
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    // Leaves name, parent and children of a reel to be exported.
    const QSet<QString> reelBase{"uid", "creationDate", "samples", "takes", "media"};
    const QDateTime shot(QDate(2013, 5, 17), QTime(12, 3, 9), QTimeZone::utc());

    const KDXMLExportCase cases[] = {
        {"unlisted root gives no root element",
         [&](KDXMLGenerateTest& t, KDXMLEntityInstances& e, KDXMLSortingInfos&) {
             auto r1 = t.make("Reel", "R1", "R1");
             auto r2 = t.make("Reel", "R2", "R2");
             r2->setObjectForKey(r1, "parent");
             kdXMLIgnore("Reel", reelBase);
             // The root is a reel but only takes are listed. The child reel is unlisted too, so
             // the document stays without any element.
             e = t.entities({"Take"});
             return r1;
         },
         {}},
        {"second meeting gives ref and relationship; two-way pair",
         [&](KDXMLGenerateTest& t, KDXMLEntityInstances& e, KDXMLSortingInfos&) {
             auto r1 = t.make("Reel", "R1", "R1");
             auto r2 = t.make("Reel", "R2", "R2");
             // Setting the parent also fills the children of r1 through the inverse. From R1 the
             // export reaches R2 by children and writes it in full; from R2 it meets R1 again by
             // parent and writes just a reference, which keeps the two-way pair from looping.
             r2->setObjectForKey(r1, "parent");
             kdXMLIgnore("Reel", reelBase);
             e = t.entities({"Reel"});
             return r1;
         },
         R"(<Reel id="R1"><name type="xs:string">R1</name><Reel id="R2" relationship="children">
            <name type="xs:string">R2</name><Reel ref="R1" relationship="parent"/></Reel></Reel>)"},
        {"listed object through an unlisted one stands before the direct elements",
         [&](KDXMLGenerateTest& t, KDXMLEntityInstances& e, KDXMLSortingInfos&) {
             auto r1 = t.make("Reel", "R1", "R1");
             auto t1 = t.make("Take", "T1", "T1");
             auto a1 = t.make("Audio", "A1", "A1");
             auto a2 = t.make("Audio", "A2", "A2");
             r1->addObjectForKey(t1, "takes");
             t1->setObjectForKey(a1, "media");
             r1->addObjectForKey(a2, "media");
             kdXMLIgnore("Reel", {"uid", "creationDate", "name", "samples", "parent", "children"});
             kdXMLIgnore("Take", {"uid", "creationDate", "name", "number", "reel"});
             // The provider registered for Media also applies to Audio, whose name is left as the
             // one exported property.
             kdXMLIgnore("Media", {"uid", "creationDate", "channels", "reel"});
             // Take is not listed, so T1 gets no element, but its relationships are still
             // followed. A1 therefore appears directly below R1 under the relationship name media,
             // which is the one on the take.
             e = t.entities({"Reel", "Audio"});
             return r1;
         },
         R"(<Reel id="R1"><Audio id="A1" relationship="media"><name type="xs:string">A1</name></Audio>
            <Audio id="A2" relationship="media"><name type="xs:string">A2</name></Audio></Reel>)"},
        {"value types, an empty date, forbidden characters",
         [&](KDXMLGenerateTest& t, KDXMLEntityInstances& e, KDXMLSortingInfos&) {
             // The literal is split after \x01 because the B would otherwise be read as a further
             // hex digit. The control character, the null and the lone surrogate are dropped while
             // the tab survives, which leaves ABC, a tab and D.
             auto s1 = t.make("Sample", "S1", QString::fromUtf8("A\x01" "B") + QChar(0) + QChar(0xD800) + "C\tD");
             s1->setValueForKey(12.5, "amount");
             s1->setValueForKey(-7, "count16");
             s1->setValueForKey(true, "enabled");
             // As a double this is about 0.100000001490116, yet the expected text is 0.1, so the
             // value has to be written with float precision.
             s1->setValueForKey(double(0.1f), "gain");
             // This value is expected without a type attribute, as is the amount, and its markup
             // characters must be escaped.
             s1->setValueForKey(QStringLiteral("free <&>"), "misc");
             s1->setValueForKey(1.0 / 3.0, "ratio");
             // The thumbnail is not in the ignore set below, yet the expected document has no
             // element for it: binary attributes are left out. An unset date, by contrast, keeps
             // an empty element with its type.
             s1->setValueForKey(QByteArray("bytes"), "thumbnail");
             kdXMLIgnore("Sample", {"uid", "creationDate", "count32", "count64", "rating", "settings", "origin",
                                    "owner", "tags", "notes", "primaryNote", "clip"});
             e = t.entities({"Sample"});
             return s1;
         },
         R"(<Sample id="S1"><amount>12.5</amount><count16 type="xs:short">-7</count16>
            <enabled type="xs:boolean">1</enabled><gain type="xs:float">0.1</gain><misc>free &lt;&amp;&gt;</misc>
            <name type="xs:string">ABC&#9;D</name><ratio type="xs:decimal">0.3333333333333333</ratio>
            <shotDate type="xs:dateTime"/></Sample>)"},
        {"a date with its human-readable element",
         [&](KDXMLGenerateTest& t, KDXMLEntityInstances& e, KDXMLSortingInfos&) {
             auto s1 = t.make("Sample", "S1");
             // The expected text is built with the same date helpers, so this case checks the two
             // elements, their order and their types but not the date format itself.
             s1->setValueForKey(shot, "shotDate");
             QSet<QString> ignored = kdXMLAllSampleProperties;
             ignored.remove("shotDate");
             kdXMLIgnore("Sample", ignored);
             e = t.entities({"Sample"});
             return s1;
         },
         QStringLiteral(R"(<Sample id="S1"><shotDateHumanReadable type="xs:string">%1</shotDateHumanReadable>
            <shotDate type="xs:dateTime">%2</shotDate></Sample>)")
             .arg(KUDateExtensions::stringForDateStyleAndForTimeStyle(shot, KPDateFormatterStyle::Short,
                                                                      KPDateFormatterStyle::Medium),
                  KUDateExtensions::xmlConformString(shot))},
        {"a sorting info without descriptors is passed over",
         [&](KDXMLGenerateTest& t, KDXMLEntityInstances& e, KDXMLSortingInfos& s) {
             auto r1 = t.make("Reel", "R1");
             // The takes are added in the order b, c, a, so the sorted result a, b, c cannot come
             // from insertion order.
             for (const char* n : {"b", "c", "a"})
                 r1->addObjectForKey(t.make("Take", QStringLiteral("T") + n, n), "takes");
             kdXMLIgnore("Reel", {"uid", "creationDate", "name", "samples", "parent", "children", "media"});
             kdXMLIgnore("Take", {"uid", "creationDate", "number", "reel", "media"});
             // Matches entity and relationship but has no descriptors. Standing first in the list,
             // it would block the later info if the search ended at the first match.
             auto passed = std::make_shared<KDXMLGenerateSortingInfo>();
             passed->setEntity(t.entity("Reel"));
             passed->setRelationshipName("takes");
             // Names the wrong entity and sorts downwards, so using it by mistake would give c, b,
             // a.
             auto other = std::make_shared<KDXMLGenerateSortingInfo>();
             other->setEntity(t.entity("Take"));
             other->setRelationshipName("takes");
             other->setSortDescriptors({KPSortDescriptor("name", false)});
             // The one info that fits in entity and relationship and also brings a descriptor; its
             // ascending order is the expected one.
             auto applied = std::make_shared<KDXMLGenerateSortingInfo>();
             applied->setEntity(t.entity("Reel"));
             applied->setRelationshipName("takes");
             applied->setSortDescriptors({KPSortDescriptor("name", true)});
             s = {passed, other, applied};
             e = t.entities({"Reel", "Take"});
             return r1;
         },
         R"(<Reel id="R1"><Take id="Ta" relationship="takes"><name type="xs:string">a</name></Take>
            <Take id="Tb" relationship="takes"><name type="xs:string">b</name></Take>
            <Take id="Tc" relationship="takes"><name type="xs:string">c</name></Take></Reel>)"},
        {"an object without providers",
         [&](KDXMLGenerateTest& t, KDXMLEntityInstances& e, KDXMLSortingInfos&) {
             auto tag = t.make("Tag", "G1", "G1");
             // The sample is linked and its entity listed, but without a provider neither the
             // tag's name nor its relationships are exported, which leaves an element with just
             // the id.
             tag->addObjectForKey(t.make("Sample", "S1"), "samples");
             e = t.entities({"Tag", "Sample"});
             return tag;
         },
         R"(<Tag id="G1"/>)"},
        {"additional attributes and relationships, statistics",
         [&](KDXMLGenerateTest& t, KDXMLEntityInstances& e, KDXMLSortingInfos&) {
             auto s1 = t.make("Sample", "S1");
             auto t1 = t.make("Take", "T1", "T1");
             auto n1 = t.make("Note", "N1", "N1");
             auto r1 = t.make("Reel", "R1", "R1");
             // This link is the way back from the note to the root and produces the reference
             // inside members.
             n1->setObjectForKey(s1, "annotated");
             s1->setExtraValue("duration", 2.5);
             // A key with a blank cannot be an element name, so the value must not appear in the
             // document, and the log has to mention the key.
             s1->setExtraValue("bad key", QStringLiteral("never"));
             // Covers the value kinds in a nested map. The number becomes a typed element, and the
             // map inside the list gives the content of files, while the text beside it is passed
             // over with a log line. The empty list leaves nothing, the bytes an empty element.
             // The inner map becomes another stats element with the id sub, and the key starting
             // with a digit is refused.
             s1->setExtraValue("stats", QVariantMap{{"clips", 3},
                                                   {"files", QVariantList{QVariantMap{{"size", 10}}, "oops"}},
                                                   {"empty", QVariantList{}},
                                                   {"blob", QByteArray("x")},
                                                   {"sub", QVariantMap{{"x", "y"}}},
                                                   {"1bad", "z"}});
             // A list gets an enclosing element named after the key. The take is written in full;
             // the note is unlisted, so the export passes through it to the sample, which already
             // has an element and appears as a reference.
             s1->setExtraValue("members", QVariantList{QVariant::fromValue(KPObjectRef(t1)),
                                                       QVariant::fromValue(KPObjectRef(n1))});
             // A single object is written without an enclosing element or a relationship
             // attribute, unlike the list above.
             s1->setExtraValue("lead", QVariant::fromValue(KPObjectRef(r1)));
             KDXMLGenerateProvider provider;
             // Silencing the sample's own properties leaves only what the two additional callbacks
             // supply.
             provider.ignoredProperties = [](const KPManagedObject&) { return kdXMLAllSampleProperties; };
             provider.additionalAttributes = [](const KPManagedObject&) {
                 return KDXMLAttributeDescriptions{{"duration", {"duration", KPAttributeType::Double}},
                                                   {"bad key", {"bad key", KPAttributeType::String}}};
             };
             provider.additionalRelationships = [](const KPManagedObject&) {
                 // No value was set under missing, and the expected document has no trace of it.
                 return QStringList{"stats", "members", "lead", "missing"};
             };
             KDXMLGenerateProviders::registerProvider("Sample", provider);
             kdXMLIgnore("Take", {"uid", "creationDate", "number", "reel", "media"});
             // An empty ignore set still counts as a provider. Without this call the note's
             // relationships would not be followed and the reference to S1 would be absent.
             kdXMLIgnore("Note", {});
             kdXMLIgnore("Reel", {"uid", "creationDate", "samples", "takes", "media", "parent", "children"});
             e = t.entities({"Sample", "Take", "Reel"});
             return s1;
         },
         R"(<Sample id="S1"><duration type="xs:decimal">2.5</duration><stats id="stats"><blob/>
            <clips type="xs:decimal">3</clips><files><size type="xs:decimal">10</size></files>
            <stats id="sub"><x type="xs:string">y</x></stats></stats>
            <members><Take id="T1"><name type="xs:string">T1</name></Take><Sample ref="S1" relationship="annotated"/></members>
            <Reel id="R1"><name type="xs:string">R1</name></Reel></Sample>)"},
    };
    for (const KDXMLExportCase& c : cases) {
        SCOPED_TRACE(c.name);
        kdXMLClearProviders();
        // Drops the unsaved objects of the previous case, so that the graphs stay separate
        // although uids such as R1 are used again.
        fixture.context->reset();
        fixture.log->clearLog();
        KDXMLEntityInstances entityInstances;
        KDXMLSortingInfos sortingInfos;
        const KPManagedObjectRef root = c.build(*this, entityInstances, sortingInfos);
        const KDXMLDocument document = KDXMLGenerate::xmlDocumentWithEntityInstances(*root, entityInstances, sortingInfos);
        ASSERT_TRUE(document);
        const QByteArray data = KDXMLGenerate::xmlDataForDocument(document.get());
        // The declaration is checked on the raw bytes because the canonical form no longer
        // contains it.
        EXPECT_TRUE(data.startsWith(R"(<?xml version="1.0" encoding="UTF-8"?>)")) << data.constData();
        if (c.expected.isEmpty()) {
            // A document must exist even when nothing could be exported; only its root element is
            // absent.
            EXPECT_EQ(xmlDocGetRootElement(document.get()), nullptr) << data.constData();
            continue;
        }
        EXPECT_EQ(kdXMLCanonical(data), kdXMLCanonical(c.expected.toUtf8())) << data.constData();
    }
    // The log is cleared at the start of each case, so these messages come from the last one. The
    // case with the bad keys therefore has to stay at the end of the table.
    const QStringList messages = fixture.messages();
    for (const char* key : {"\"bad key\"", "\"1bad\""})
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const QString& m) { return m.contains(key); }))
            << key;
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const QString& m) { return m.contains("Array under key files"); }),
              1);
}

// Exports one larger graph and compares it byte for byte with a stored file, so that indentation,
// element order and number formats are covered, which the canonical comparison above leaves aside.
TEST_F(KDXMLGenerateTest, GoldenDocument)
{
    auto r1 = make("Reel", "R1", "A-roll <day 1> & more");
    auto r2 = make("Reel", "R2", "B-roll");
    r2->setObjectForKey(r1, "parent");
    for (int i = 1; i <= 3; ++i) {
        // Names and numbers run in opposite directions: T1 is take 3 with number 10, T3 is take 1
        // with number 30. Sorting downwards by number gives T3, T2, T1, the reverse of the order
        // of insertion.
        auto take = make("Take", QStringLiteral("T%1").arg(i), QStringLiteral("take %1").arg(4 - i));
        take->setValueForKey(i * 10, "number");
        r1->addObjectForKey(take, "takes");
    }
    auto a1 = make("Audio", "A1", "boom");
    a1->setValueForKey(2, "channels");
    auto v1 = make("Video", "V1", "main");
    v1->setValueForKey(23.976, "frameRate");
    r1->addObjectForKey(a1, "media");
    r1->addObjectForKey(v1, "media");
    auto s1 = make("Sample", "S1", "sample");
    s1->setValueForKey(42, "count32");
    // The cast comes before the shift so that it is done in 64 bits. The result, 1099511627776,
    // does not fit into 32 bits.
    s1->setValueForKey(qlonglong(1) << 40, "count64");
    s1->setValueForKey(false, "enabled");
    // A value this small shows how the export writes numbers that are often printed with an
    // exponent.
    s1->setValueForKey(1e-7, "ratio");
    s1->setObjectForKey(r1, "owner");
    // Tag is not among the listed entities below, so the tag can be passed through but gets no
    // element of its own.
    auto g1 = make("Tag", "G1", "circled");
    s1->addObjectForKey(g1, "tags");
    // Both dates are ignored for the entities exported here, so the stored file does not depend on
    // when or where the test runs.
    const QSet<QString> dates{"creationDate", "shotDate"};
    kdXMLIgnore("Reel", dates);
    kdXMLIgnore("Take", dates + QSet<QString>{"media"});
    kdXMLIgnore("Media", dates);
    kdXMLIgnore("Sample", dates + QSet<QString>{"count16", "gain", "amount", "rating", "uid"});
    kdXMLIgnore("Tag", dates);
    auto byNumber = std::make_shared<KDXMLGenerateSortingInfo>();
    byNumber->setEntity(entity("Reel"));
    byNumber->setRelationshipName("takes");
    byNumber->setSortDescriptors({KPSortDescriptor("number", false)});
    const KDXMLDocument document = KDXMLGenerate::xmlDocumentWithEntityInstances(
        *r1, entities({"Reel", "Take", "Audio", "Video", "Sample"}), {byNumber});
    const QByteArray data = KDXMLGenerate::xmlDataForDocument(document.get());
    QFile golden(QStringLiteral(KORVANE_TEST_SOURCE_DIR "/tests/fixtures/KDXMLGolden.xml"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // Any intended change to the output format requires the stored file to be updated as well.
    EXPECT_EQ(data.toStdString(), golden.readAll().toStdString());
    if (kdXMLToolAvailable("python3"))
        EXPECT_EQ(kdXMLCheckIdentifiers(kdXMLWrite(fixture.folder, "golden.xml", data)), "ok");
}

// Exports a chain of nested reels so deep that code calling itself once per level would risk
// exhausting the stack, in building the document, in writing it and in freeing it.
TEST_F(KDXMLGenerateTest, DeepChainExportsWithoutRecursion)
{
    constexpr int kLength = 200000;
    kdXMLIgnore("Reel", {"uid", "creationDate", "name", "samples", "takes", "media"});
    std::vector<KPManagedObjectRef> chain;
    chain.reserve(kLength);
    for (int i = 0; i < kLength; ++i) {
        auto reel = fixture.context->insertNewObjectForEntityForName("Reel");
        reel->setValueForKey(QString::number(i), "uid");
        if (!chain.empty())
            reel->setObjectForKey(chain.back(), "parent");
        chain.push_back(reel);
    }
    QByteArray data;
    {
        // The inner block frees the document before the checks, so that releasing the deep tree is
        // part of the test and its memory is not held while the tools run.
        const KDXMLDocument document = KDXMLGenerate::xmlDocumentWithEntityInstances(*chain.front(), entities({"Reel"}), {});
        data = KDXMLGenerate::xmlDataForDocument(document.get());
    }
    // Each reel must be written in full exactly once. Each one except the first also refers back
    // to its parent, which makes 199999 references for 200000 reels.
    EXPECT_EQ(data.count("<Reel id="), kLength);
    EXPECT_EQ(data.count("<Reel ref="), kLength - 1);
    const QString path = kdXMLWrite(fixture.folder, "chain.xml", data);
    if (kdXMLToolAvailable("xmllint")) {
        int exitCode = -1;
        QByteArray errors;
        // The --huge option lifts the parser's built-in limits, which a document nested this
        // deeply would otherwise exceed.
        ASSERT_TRUE(kdXMLRunTool("xmllint", {"--noout", "--huge", path}, {}, nullptr, &exitCode, &errors));
        EXPECT_EQ(exitCode, 0) << errors.left(500).constData();
    }
    if (kdXMLToolAvailable("python3"))
        EXPECT_EQ(kdXMLCheckIdentifiers(path), "ok");
}
