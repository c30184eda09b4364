/*
 * Checks the pasteboard as a store of typed data and as a bridge to Qt's MIME data and clipboard.
 * Types are declared first, with an owner, and data is then set for them; declaring again starts
 * afresh, while adding keeps what is there. The drop test sends one pasteboard through a QMimeData
 * into another, as a drag would. The last test follows the general pasteboard while the clipboard
 * changes from both sides.
 */
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/ui/KPPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

TEST(KPPasteboard, TypesTravelAsMimeTypes)
{
    // The mapping has to be reversible. Two types have standard MIME names, a type that is already
    // a MIME name passes unchanged, and others get a prefix. A slash alone doesn't make a MIME
    // name: the type with a space is percent-encoded, its slash included.
    const struct
    {
        QString type, mime;
    } cases[] = {
        {KPPasteboardTypeString, "text/plain"},
        {KPPasteboardTypeFileNames, "text/uri-list"},
        {"KXVersionsDragType", "application/x-korvane-KXVersionsDragType"},
        {"NSDictionary", "application/x-korvane-NSDictionary"},
        {"a type/with space", "application/x-korvane-a%20type%2Fwith%20space"},
        {"image/png", "image/png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KPPasteboard::mimeTypeForType(c.type), c.mime);
        EXPECT_EQ(KPPasteboard::typeForMimeType(c.mime), c.type);
    }
    // Parameters after the semicolon are ignored when a format is matched to a type.
    EXPECT_EQ(KPPasteboard::typeForMimeType("text/plain;charset=utf-8"), KPPasteboardTypeString);
}

TEST(KPPasteboard, DeclaringReplacesAddingKeeps)
{
    // A pasteboard of its own keeps the test apart from the clipboard and starts the change count
    // at 0.
    const auto pasteboard = KPPasteboard::pasteboardWithUniqueName();
    // The two ints serve only as owners: their addresses are compared, not their values.
    int context = 0;
    int view = 0;
    EXPECT_EQ(pasteboard->changeCount(), 0);
    // One object: its type alone, with the context as owner.
    const qint64 declared = pasteboard->declareTypes({"KXVersionsDragType"}, &context);
    EXPECT_EQ(declared, 1);
    EXPECT_EQ(pasteboard->owner(), &context);
    EXPECT_TRUE(pasteboard->dataForType("KXVersionsDragType").isNull()); // declared, no data yet
    // Succeeds because the type was declared above; the undeclared one further down is refused.
    EXPECT_TRUE(pasteboard->setData("versions", "KXVersionsDragType"));
    // Several objects: the type is added, the one declared before stays with its data.
    EXPECT_EQ(pasteboard->addTypes({"KXGradesDragType", "KXVersionsDragType"}, nullptr), 1);
    EXPECT_TRUE(pasteboard->setData("grades", "KXGradesDragType"));
    // The repeated type is not listed twice, and the order of declaration is kept. Adding returned
    // 1, so it does not count as a new change.
    EXPECT_EQ(pasteboard->types(), (QStringList{"KXVersionsDragType", "KXGradesDragType"}));
    EXPECT_EQ(pasteboard->dataForType("KXVersionsDragType"), QByteArray("versions"));
    // Adding with a null owner leaves the declared owner in place.
    EXPECT_EQ(pasteboard->owner(), &context);
    // The first type asked for that is present is returned; with no match the result is empty.
    EXPECT_EQ(pasteboard->availableTypeFromArray({"NSDictionary", "KXGradesDragType"}), QStringLiteral("KXGradesDragType"));
    EXPECT_TRUE(pasteboard->availableTypeFromArray({"NSDictionary"}).isEmpty());
    // Data for a type never declared is refused.
    EXPECT_FALSE(pasteboard->setData("x", "NSDictionary"));
    EXPECT_TRUE(pasteboard->dataForType("NSDictionary").isNull());

    // A new declaration raises the count to 2 and drops the earlier types together with their
    // data.
    EXPECT_EQ(pasteboard->declareTypes({KPPasteboardTypeString}, &view), 2);
    EXPECT_EQ(pasteboard->types(), QStringList{KPPasteboardTypeString});
    EXPECT_TRUE(pasteboard->dataForType("KXVersionsDragType").isNull());
    EXPECT_TRUE(pasteboard->setString(QStringLiteral("C001$Scene$"), KPPasteboardTypeString));
    EXPECT_EQ(pasteboard->stringForType(KPPasteboardTypeString), QStringLiteral("C001$Scene$"));
    // Clearing counts as a change too, and takes the owner away.
    EXPECT_EQ(pasteboard->clearContents(), 3);
    EXPECT_TRUE(pasteboard->types().isEmpty());
    EXPECT_EQ(pasteboard->owner(), nullptr);
}

TEST(KPPasteboard, FileNamesAndTextSurviveADrop)
{
    const auto source = KPPasteboard::pasteboardWithUniqueName();
    // The space, the accent, # and % have a meaning in URLs or need encoding there, so these paths
    // come back intact only if encoding and decoding match.
    const QStringList paths{"/media/card/A001 C002/clip é.mov", "/tmp/x#y%z.txt"};
    source->declareTypes({KPPasteboardTypeFileNames, KPPasteboardTypeString, "KXGradesDragType"}, nullptr);
    EXPECT_TRUE(source->setPropertyList(paths, KPPasteboardTypeFileNames));
    EXPECT_TRUE(source->setString(QStringLiteral("Grüße"), KPPasteboardTypeString));
    // The length is given because the data starts with a zero byte, which would otherwise end it
    // at once.
    EXPECT_TRUE(source->setData(QByteArray("\0\1\2", 3), "KXGradesDragType"));

    // The caller owns the object that makeMimeData returns.
    const std::unique_ptr<QMimeData> mime(source->makeMimeData());
    // What other programs read: file URLs and UTF-8 text.
    ASSERT_EQ(mime->urls().size(), 2);
    EXPECT_EQ(mime->urls()[0].toLocalFile(), paths[0]);
    EXPECT_EQ(mime->text(), QStringLiteral("Grüße"));

    const auto drop = KPPasteboard::pasteboardWithMimeData(mime.get());
    // The custom type comes back under its own name, and the order of the types survives the trip.
    EXPECT_EQ(drop->types(), (QStringList{KPPasteboardTypeFileNames, KPPasteboardTypeString, "KXGradesDragType"}));
    EXPECT_EQ(drop->propertyListForType(KPPasteboardTypeFileNames).toStringList(), paths);
    EXPECT_EQ(drop->stringForType(KPPasteboardTypeString), QStringLiteral("Grüße"));
    EXPECT_EQ(drop->dataForType("KXGradesDragType"), QByteArray("\0\1\2", 3));
    // A type that the drop doesn't carry gives an invalid QVariant.
    EXPECT_FALSE(drop->propertyListForType("KXVersionsDragType").isValid());

    // Another program's drop: text in a charset-qualified format, a URL that is no file.
    QMimeData outside;
    outside.setData("text/plain;charset=utf-8", "from outside");
    outside.setUrls({QUrl("https://example.invalid/a"), QUrl::fromLocalFile("/srv/b.dpx")});
    const auto foreign = KPPasteboard::pasteboardWithMimeData(&outside);
    EXPECT_EQ(foreign->stringForType(KPPasteboardTypeString), QStringLiteral("from outside"));
    // The web address has no local path, so it is left out and only the file remains.
    EXPECT_EQ(foreign->propertyListForType(KPPasteboardTypeFileNames).toStringList(), QStringList{"/srv/b.dpx"});
}

TEST(KPPasteboard, GeneralPasteboardIsTheClipboard)
{
    KPPasteboard& general = KPPasteboard::generalPasteboard();
    int owner = 0;
    // The count is kept and compared relatively, as the general pasteboard may have been used
    // before this test.
    const qint64 count = general.declareTypes({KPPasteboardTypeString}, &owner);
    general.setString(QStringLiteral("Take 3"), KPPasteboardTypeString);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Take 3"));
    EXPECT_EQ(general.owner(), &owner);
    // Writing its own data to the clipboard must not look like a foreign copy, which would raise
    // the count and drop the owner.
    EXPECT_EQ(general.changeCount(), count);

    // Someone else copies: the pasteboard reads it, with a new change count and no owner.
    QGuiApplication::clipboard()->setText(QStringLiteral("copied elsewhere"));
    EXPECT_EQ(general.stringForType(KPPasteboardTypeString), QStringLiteral("copied elsewhere"));
    EXPECT_EQ(general.changeCount(), count + 1);
    EXPECT_EQ(general.owner(), nullptr);
}
