/*
 * Builds searchable-property sections from a property list in both its binary and its XML form and
 * compares the resulting sections, templates, keys and enum values with fixed expectations. An
 * embedded Python script writes the list into the library's folder, kxSearchableSections reads it
 * back, and createTemplatesForSection turns it into managed objects that are saved before the
 * lookups run. Both passes of the loop share one set of expectations, so the two formats have to
 * give the same objects. A template's properties are finally put on a video clip.
 */
#include "model/KXManagedObjectContextSearchableProperties.h"
#include "model/KXSearchableProperty.h"
#include "model/KXSearchablePropertyEnumValue.h"
#include "model/KXSearchablePropertyKey.h"
#include "model/KXSearchablePropertySection.h"
#include "model/KXSearchablePropertyTemplate.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPPropertyList.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace XMSearchableProperties;

namespace {
// The application's "defaultsections" resource as plistlib writes it.
const char* const kSearchableSectionsScript = R"(
import plistlib, sys
sections = [{
    "name": "Take/Roll",
    "propertyKeys": {
        "Take": ["Scene", {"Circled": {"bool": True}}, {"Light": {"enum": ["Day", "Night"]}}, {"Shot": {"date": 1}}],
        "Roll": ["Camera", "Magazine", {"Stock": {"enum": ["5219", "5207", "5213"]}}],
    },
}, {"name": "Sound", "propertyKeys": {"Take": ["Mixer"]}}]
with open(sys.argv[1], "wb") as f:
    plistlib.dump(sections, f, fmt=plistlib.FMT_BINARY if sys.argv[2] == "binary" else plistlib.FMT_XML)
)";

// Gives an empty list when python3 is not found, does not finish within 30 seconds or exits with
// an error, or when the written file cannot be opened. The caller treats an empty list as a reason
// to skip.
QVariantList kxSearchableSections(const QString& folder, const QString& format)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return {};
    const QString path = QDir(folder).filePath(QStringLiteral("defaultsections-%1.plist").arg(format));
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromUtf8(kSearchableSectionsScript), path, format});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return kpPropertyListFromData(file.readAll()).toList();
}

// Flattens each key to "index:key:type" so that number, name and type are compared in one step. A
// key without an index shows as 0, which cannot pass for a real number because the expected ones
// start at 1.
QStringList kxSearchableKeyNames(const QList<KXSearchablePropertyKeyRef>& keys)
{
    QStringList names;
    for (const KXSearchablePropertyKeyRef& key : keys)
        names.append(QStringLiteral("%1:%2:%3").arg(key->index().value_or(0)).arg(key->key(), key->type()));
    return names;
}
} // namespace

TEST(KXSearchableProperties, SectionsAndTemplatesFromBinaryAndXMLDescriptions)
{
    for (const char* format : {"binary", "xml"}) {
        SCOPED_TRACE(format);
        KXLibraryFixture library;
        KDManagedObjectContext* context = library.context.get();
        const QVariantList sections = kxSearchableSections(library.folder, QString::fromLatin1(format));
        // The skip leaves the whole test, not just this pass of the loop.
        if (sections.isEmpty())
            GTEST_SKIP() << "python3 cannot write the property list here";
        ASSERT_EQ(sections.size(), 2);
        // The position in the list is handed over as the section's index, which is why "Take/Roll"
        // is expected at 0 below.
        for (qsizetype i = 0; i < sections.size(); ++i)
            createTemplatesForSection(context, sections[i].toMap(), i);
        ASSERT_TRUE(context->save());

        const KXSearchablePropertySectionRef takeRoll = searchablePropertiesSectionWithName(context, QStringLiteral("Take/Roll"));
        ASSERT_TRUE(takeRoll);
        EXPECT_EQ(takeRoll->index(), 0);
        // Three keys from Take (Scene, Circled, Light) and three from Roll (Camera, Magazine,
        // Stock); Shot is not among them.
        EXPECT_EQ(takeRoll->keys().size(), 6);
        EXPECT_EQ(allSearchablePropertiesSections(context).size(), 2);
        EXPECT_FALSE(searchablePropertiesSectionWithName(context, QStringLiteral("Nothing")));
        // One Take template belongs to "Take/Roll" and the other to "Sound", so the entity lookup
        // has to cross section borders.
        EXPECT_EQ(allSearchablePropertiesTemplatesForEntity(context, QStringLiteral("Take")).size(), 2);

        const KXSearchablePropertyTemplateRef take = templateOfSectionWithName(context, QStringLiteral("Take/Roll"), QStringLiteral("Take"));
        const KXSearchablePropertyTemplateRef roll = templateOfSectionWithName(context, QStringLiteral("Take/Roll"), QStringLiteral("Roll"));
        ASSERT_TRUE(take && roll);
        // Roll does have a template, but in the other section; the lookup must match section and
        // entity together and give null otherwise.
        EXPECT_FALSE(templateOfSectionWithName(context, QStringLiteral("Sound"), QStringLiteral("Roll")));
        EXPECT_FALSE(templateOfSectionWithName(context, QStringLiteral("Nothing"), QStringLiteral("Take")));
        // The date field is skipped; each template numbers its own keys from 1.
        EXPECT_EQ(kxSearchableKeyNames(take->keysSorted()),
                  QStringList({"1:Scene:string", "2:Circled:bool", "3:Light:enum"}));
        EXPECT_EQ(kxSearchableKeyNames(roll->keysSorted()),
                  QStringList({"1:Camera:string", "2:Magazine:string", "3:Stock:enum"}));
        EXPECT_EQ(takeRoll->sortedKeys().size(), 6);
        EXPECT_TRUE(take->isKeyUsed(QStringLiteral("Light")));
        EXPECT_FALSE(take->isKeyUsed(QStringLiteral("Shot")));
        // Position 2 is the third key, Light, the one described with an enum.
        const KXSearchablePropertyKeyRef light = take->keysSorted().value(2);
        EXPECT_EQ(light->propertyTemplate(), take);
        QStringList values;
        for (const KXSearchablePropertyEnumValueRef& value : light->enumValues())
            values.append(QStringLiteral("%1:%2").arg(value->index().value_or(0)).arg(value->value()));
        // Sorting the texts makes the comparison independent of the order in which enumValues
        // hands them out.
        values.sort();
        EXPECT_EQ(values, QStringList({"1:Day", "2:Night"}));

        // Adding the template's properties twice adds nothing the second time.
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        addSearchablePropertiesForKeysFromTemplate(context, take, clip);
        EXPECT_EQ(clip->searchableProperties().size(), 3);
        // Comparing the context's inserted objects as well catches a second call that creates
        // property objects without attaching them to the clip.
        const qsizetype before = context->insertedObjects().size();
        addSearchablePropertiesForKeysFromTemplate(context, take, clip);
        EXPECT_EQ(clip->searchableProperties().size(), 3);
        EXPECT_EQ(context->insertedObjects().size(), before);
        EXPECT_TRUE(clip->searchablePropertyForKey(QStringLiteral("Circled")));
        EXPECT_TRUE(context->save());
    }
}
