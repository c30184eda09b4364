// The RMD sidecar writer driven directly: a new document, the hand-written fixture with two edits
// merged (copies, primary, user-info order, the look untouched), fields left unset, two merges,
// the edit GUID, and sidecars that are not XML or carry an external entity. The documents are
// read back with python3's ElementTree.
#include "app/exchange/formats/KXRMDExporter.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "app/exchange/formats/tests/KXExchangeTestLibrary.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The path starts from the source directory given at build time, so the tests find the fixture
// whatever their working directory is.
const QString kxRmdFixture =
    QStringLiteral(KORVANE_TEST_SOURCE_DIR "/../../../inputdevice/tests/fixtures/rmd/A002_C001_1219AB.RMD");

// One line per fact: the declaration, the root, each edit (id, in, out, its other children),
// the primaries of "edits" (and whether the last child is one), the user info, the look's
// canonical form.
const char* const kxRmdSummary = R"(
import sys, xml.etree.ElementTree as ET
text = open(sys.argv[1], encoding='utf-8').read()
print('decl', text.splitlines()[0])
root = ET.fromstring(text.encode('utf-8'), parser=ET.XMLParser(target=ET.TreeBuilder(insert_comments=True)))
print('root', root.tag, root.get('version'), root.get('type'))
edits = root.find('edits')
for e in edits.find('editlist').findall('edit'):
    rest = [c.tag if isinstance(c.tag, str) else 'comment' for c in e if c.tag not in ('in', 'out')]
    print('edit', e.get('id'), repr(e.get('name')), e.find('in').get('value'), e.find('out').get('value'), ','.join(rest))
prim = edits.findall('primary')
print('primary', len(prim), ','.join(p.get('type') + '=' + p.get('value') for p in prim), list(edits)[-1].tag)
ui = root.find('clipuserinfo/userinfolist/userinfo')
print('userinfo', ui.get('name'), ' '.join('%s[%s]=%s' % (c.tag, c.get('type'), c.get('value')) for c in ui if isinstance(c.tag, str)))
look = root.find('looks/look')
if look is not None:
    print('look', ET.canonicalize(ET.tostring(look), strip_text=True))
)";

// Writes the document to a temporary file, runs the script above on it and returns the printed
// facts as lines. Lines come in a fixed order: declaration, root, edits, primaries, user info and,
// if there is one, the look. Empty output records a failure with python's error and the document,
// but the test goes on with an empty list.
QStringList kxRmdSummarize(const QString& document)
{
    const QString path = kxWriteTemporaryFile(QStringLiteral("sidecar.RMD"), document);
    QString error;
    const QString out = kxRunPython(QString::fromLatin1(kxRmdSummary), {path}, &error);
    EXPECT_FALSE(out.isEmpty()) << error.toStdString() << "\n" << document.toStdString();
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Keeps the lines in their order, so the third line found for "edit" is the third edit in the
// document. The added space makes the prefix match a whole label.
QStringList kxLinesStartingWith(const QStringList& lines, const QString& prefix)
{
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(prefix + QLatin1Char(' ')))
            found.append(line);
    return found;
}

// A UUID source that counts: the edits' GUIDs are known in advance.
std::function<QString()> kxCountingUUIDs()
{
    // The counter is shared, so copies of the returned function continue one count instead of each
    // starting again.
    auto counter = std::make_shared<int>(0);
    // The count becomes the first character: the first UUID starts with "1B4E", the second with
    // "2B4E". From the tenth call on, the text would be one character longer than a UUID.
    return [counter] { return QStringLiteral("%1B4E28BA-2FA1-11D2-883F-B9A761BDE3FB").arg(++*counter); };
}

// Returns the file's content decoded as UTF-8; a file that can't be opened reads as an empty
// string.
QString kxRmdRead(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(KXRMDExporter, TheEditGUIDIsBuiltFromTheUUIDText)
{
    // The GUID is the hex codes of the first 16 characters, hyphens included. For
    // "1B4E28BA-2FA1-11", "1B4E" gives 31423445, "28" gives 3238, "BA" gives 4241, "-2" gives 2D32
    // and "FA1-11" gives 4641312D3131. The rest of the UUID has no effect.
    EXPECT_EQ(KXRMDExporter::editGUIDForUUID(QStringLiteral("1B4E28BA-2FA1-11D2-883F-B9A761BDE3FB")),
              QStringLiteral("31423445-3238-4241-2D32-4641312D3131"));
    // No UUID source is set here, so the exporter uses its own. The pattern below can still fix 2D
    // at the start of the fourth group, because the ninth character of a UUID's text is its first
    // hyphen.
    auto exporter = KXRMDExporter::exporterWithRMDFileAtPath(std::nullopt);
    ASSERT_TRUE(exporter);
    const QStringList edit = kxLinesStartingWith(kxRmdSummarize(exporter->xmlString()), QStringLiteral("edit"));
    ASSERT_EQ(edit.size(), 1);
    // A fresh UUID each time: 16 characters' codes in 4-2-2-2-6 groups.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^edit [0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-2D[0-9A-F]{2}-[0-9A-F]{12} "))
                    .match(edit.first())
                    .hasMatch())
        << edit.first().toStdString();
}

TEST(KXRMDExporter, ANewSidecarHoldsTheWholeStructureAndTheSetFields)
{
    auto exporter = KXRMDExporter::exporterWithRMDFileAtPath(std::nullopt);
    ASSERT_TRUE(exporter);
    // Set before xmlString(), which takes a UUID for the edit it adds; the GUID expected below
    // follows from the first counted one.
    exporter->setUUIDSource(kxCountingUUIDs());
    // Zero is a value like any other here: the in point must be written as 0 and not be taken for
    // unset.
    exporter->setInPoint(0);
    exporter->setOutPoint(99);
    KIDRMDUserInfo info;
    info.circle = 3;
    // The ampersand and the quotes must be escaped in the attribute and come back unchanged once
    // python has parsed it.
    info.scene = QStringLiteral("12 & \"B\"");
    // Empty but set: the notes element must still be written, with an empty value, while fields
    // never assigned don't appear at all.
    info.notes = QStringLiteral("");
    info.lensHeight = 7;
    exporter->setUserInfo(info);
    const QString text = exporter->xmlString();
    const QStringList lines = kxRmdSummarize(text);
    // value() gives an empty string for a missing line, so an empty summary fails the comparison
    // instead of stopping the program.
    EXPECT_EQ(lines.value(0), QStringLiteral("decl <?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ(lines.value(1), QStringLiteral("root sidecar 2.0 RSX"));
    // The line ends in a space because the list of other children is empty: a new document has no
    // earlier edit to copy them from.
    EXPECT_EQ(kxLinesStartingWith(lines, QStringLiteral("edit")),
              QStringList{QStringLiteral("edit 31423445-3238-4241-2D32-4641312D3131 '' 0 99 ")});
    // The single primary names the new edit's GUID and is the last child of "edits"; the final
    // word on the line is that child's tag.
    EXPECT_EQ(kxLinesStartingWith(lines, QStringLiteral("primary")),
              QStringList{QStringLiteral("primary 1 guid=31423445-3238-4241-2D32-4641312D3131 primary")});
    // The fields in table order; the empty "type" is an attribute with no value, not none.
    EXPECT_EQ(
        kxLinesStartingWith(lines, QStringLiteral("userinfo")),
        QStringList{QStringLiteral("userinfo REDINFO circle[]=3 scene[string]=12 & \"B\" notes[]= lens_height[int]=7")});
    // Checked in the raw text because the summary prints only the value of "in", not its type.
    EXPECT_TRUE(text.contains(QStringLiteral("<in type=\"int\" value=\"0\"/>"))) << text.toStdString();
}

TEST(KXRMDExporter, AnExistingSidecarGainsAnEditAndKeepsWhatItHeld)
{
    auto exporter = KXRMDExporter::exporterWithRMDFileAtPath(kxRmdFixture);
    ASSERT_TRUE(exporter);
    exporter->setUUIDSource(kxCountingUUIDs());
    exporter->setInPoint(10);
    exporter->setOutPoint(20);
    KIDRMDUserInfo info;
    info.notes = QStringLiteral("New notes");
    info.scene = QStringLiteral("14");
    info.take = QStringLiteral("3");
    exporter->setUserInfo(info);
    // The fixture and the result go through the same script, so unchanged parts must give
    // identical lines.
    const QStringList before = kxRmdSummarize(kxRmdRead(kxRmdFixture));
    const QStringList after = kxRmdSummarize(exporter->xmlString());

    // Three edits, the new one last with copies of the first edit's other children.
    const QStringList edits = kxLinesStartingWith(after, QStringLiteral("edit"));
    ASSERT_EQ(edits.size(), 3);
    // The edits already there keep their IDs, names, points and other children.
    EXPECT_EQ(edits.mid(0, 2), kxLinesStartingWith(before, QStringLiteral("edit")));
    // The new edit takes its points from the setters, 10 and 20, and has an empty name. Its
    // comment and marker are the copies.
    EXPECT_EQ(edits[2], QStringLiteral("edit 31423445-3238-4241-2D32-4641312D3131 '' 10 20 comment,marker"));
    // Exactly one primary may be left after the merge, and it must point at the new edit.
    EXPECT_EQ(kxLinesStartingWith(after, QStringLiteral("primary")),
              QStringList{QStringLiteral("primary 1 guid=31423445-3238-4241-2D32-4641312D3131 primary")});
    // The unknown element keeps its place; the written fields come last, in table order.
    EXPECT_EQ(kxLinesStartingWith(after, QStringLiteral("userinfo")),
              QStringList{QStringLiteral(
                  "userinfo REDINFO unit_name[string]=Second unit scene[string]=14 take[string]=3 notes[]=New notes")});
    // The look is compared in canonical form, where attribute order and whitespace around text
    // make no difference.
    EXPECT_EQ(kxLinesStartingWith(after, QStringLiteral("look")), kxLinesStartingWith(before, QStringLiteral("look")));
    // Without this check, two summaries with no look at all would also compare equal.
    EXPECT_FALSE(kxLinesStartingWith(after, QStringLiteral("look")).isEmpty());
}

TEST(KXRMDExporter, UnsetFieldsLeaveTheUserInfoAsReadAndEachCallAddsAnEdit)
{
    auto exporter = KXRMDExporter::exporterWithRMDFileAtPath(kxRmdFixture);
    ASSERT_TRUE(exporter);
    exporter->setUUIDSource(kxCountingUUIDs());
    const QStringList before = kxRmdSummarize(kxRmdRead(kxRmdFixture));
    // Called for its effect on the held document; the text is dropped. The second call works on
    // the result of the first.
    exporter->xmlString();
    const QStringList after = kxRmdSummarize(exporter->xmlString());
    // No user info was set, so even after two calls the element must read as it did in the
    // fixture.
    EXPECT_EQ(kxLinesStartingWith(after, QStringLiteral("userinfo")),
              kxLinesStartingWith(before, QStringLiteral("userinfo")));
    const QStringList edits = kxLinesStartingWith(after, QStringLiteral("edit"));
    // Two edits from the fixture and one for each of the two calls.
    ASSERT_EQ(edits.size(), 4);
    // The second counted UUID starts with "2", whose code is 32, so the last edit belongs to the
    // second call.
    EXPECT_TRUE(edits[3].startsWith(QStringLiteral("edit 32423445-"))) << edits[3].toStdString();
    // The primary follows the newest edit, and the one written by the first call does not stay
    // beside it.
    EXPECT_EQ(kxLinesStartingWith(after, QStringLiteral("primary")),
              QStringList{QStringLiteral("primary 1 guid=32423445-3238-4241-2D32-4641312D3131 primary")});
}

TEST(KXRMDExporter, FilesThatAreNoSidecarGiveNoExporterAndEntitiesStayUnexpanded)
{
    // The entity below refers to this file, so its words can show up in the output only if the
    // parser loaded it.
    const QString secret = kxWriteTemporaryFile(QStringLiteral("secret.txt"), QStringLiteral("SECRET-CONTENT"));
    struct Case
    {
        const char* name;
        QString text;
        // Whether an exporter is expected for this text.
        bool parses;
    };
    // The first three fail at different stages: no markup at all, a closing tag that does not
    // match, and well-formed XML whose root is not a sidecar. The last is a valid sidecar that
    // declares an external entity and uses it inside the user info.
    const Case cases[] = {
        {"not XML", QStringLiteral("RED\x01 binary header"), false},
        {"not well-formed", QStringLiteral("<sidecar><edits></sidecar>"), false},
        {"another document", QStringLiteral("<?xml version=\"1.0\"?><plist/>"), false},
        {"external entity",
         QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE sidecar [<!ENTITY leak SYSTEM \"file://%1\">]>\n"
                        "<sidecar><clipuserinfo><userinfolist><userinfo name=\"REDINFO\"><notes type=\"\" "
                        "value=\"x\"/>&leak;</userinfo></userinfolist></clipuserinfo></sidecar>\n")
             .arg(secret),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = kxWriteTemporaryFile(QStringLiteral("clip.RMD"), c.text);
        QString error;
        auto exporter = KXRMDExporter::exporterWithRMDFileAtPath(path, &error);
        EXPECT_EQ(bool(exporter), c.parses) << error.toStdString();
        // Opening a file must leave its content unchanged, whether it is accepted or refused.
        EXPECT_EQ(kxRmdRead(path), c.text);
        if (!exporter) {
            // A refusal has to come with a message, and there is no document to look at further.
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        const QString text = exporter->xmlString();
        EXPECT_FALSE(text.contains(QStringLiteral("SECRET-CONTENT"))) << text.toStdString();
        // The reference itself must be written back, so the entity is neither replaced by its
        // content nor silently dropped.
        EXPECT_TRUE(text.contains(QStringLiteral("&leak;"))) << text.toStdString();
    }
    QString error;
    // A path with no file behind it gives no exporter and an error, unlike a missing path, which
    // starts a new document.
    EXPECT_FALSE(KXRMDExporter::exporterWithRMDFileAtPath(QStringLiteral("/nonexistent/clip.RMD"), &error));
    EXPECT_FALSE(error.isEmpty());
}
