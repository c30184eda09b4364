/*
 * Drives a tree of placeholders and checks what its observers hear and what its rows report. In
 * the first test a recorder listens to a root while children are added, replaced and removed, and
 * its lists are compared with the expected order of changes. The second test puts files, clips and
 * sidecars behind the rows and follows how path, size and duration pass from the represented
 * object to the row, and when a value set by hand takes over.
 */
#include "platform/core/KPKeyValueObserving.h"
#include "extensions/foundation/KUNumberExtensions.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBMovieClip.h"
#include "mediafiles/XBPlaceholder.h"
#include "mediafiles/XBSidecarHeaderInfo.h"
#include "mediafiles/tests/XBTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

struct XBRecordedChange
{
    KPKeyValueChangeKind kind;
    QList<qsizetype> indexes;
};

// The callbacks capture this, so a recorder must stay where it was built. The observations are
// declared after the two lists and are therefore destroyed before them.
class XBChangeRecorder
{
public:
    explicit XBChangeRecorder(KPObject* object)
        : mChildren(kpObserve(object, QStringLiteral("children"), 0,
                              [this](const QString&, KPObject*, const KPKeyValueChange& change) {
                                  changes.append({change.kind, change.indexes});
                              })),
          mLeaf(kpObserve(object, QStringLiteral("isLeaf"), KPKeyValueObservingOptionNew,
                          [this](const QString&, KPObject*, const KPKeyValueChange& change) {
                              leafValues.append(change.newValue.toBool());
                          }))
    {
    }
    QList<XBRecordedChange> changes;
    QList<bool> leafValues;

private:
    KPKeyValueObservation mChildren;
    KPKeyValueObservation mLeaf;
};

TEST(XBPlaceholder, ChildOperationsAnnounceIndexedChanges)
{
    auto root = XBPlaceholder::placeholderWithRepresentedObject(QStringLiteral("/media/dit/CARD"));
    EXPECT_TRUE(root->isLeaf());
    EXPECT_TRUE(root->isSelectable());
    EXPECT_EQ(root->enabled(), 0);
    XBChangeRecorder recorder(root.get());
    auto a = XBPlaceholder::placeholderWithRepresentedObject(QStringLiteral("a"));
    auto b = XBPlaceholder::placeholderWithRepresentedObject(QStringLiteral("b"));
    auto c = XBPlaceholder::placeholderWithRepresentedObject(QStringLiteral("c"));
    root->addObjectToChildren(a);
    EXPECT_FALSE(root->isLeaf());
    EXPECT_EQ(a->parent(), root);
    root->insertObjectInChildrenAtIndex(b, 0);
    // The children are b, a at this point, so index 1 replaces a.
    root->replaceObjectInChildrenAtIndex(1, c);
    EXPECT_FALSE(a->parent()) << "the replaced child has no parent";
    EXPECT_EQ(c->parent(), root);
    // a was replaced above and is no longer a child, so this call changes nothing and announces
    // nothing: six operations give the five changes expected below.
    root->removeObjectFromChildren(a);
    root->removeObjectFromChildren(b);
    EXPECT_FALSE(b->parent());
    root->removeObjectFromChildrenAtIndex(0);
    EXPECT_TRUE(root->isLeaf());

    const QList<std::pair<KPKeyValueChangeKind, qsizetype>> expected{
        {KPKeyValueChangeKind::Insertion, 0}, {KPKeyValueChangeKind::Insertion, 0},
        {KPKeyValueChangeKind::Replacement, 1}, {KPKeyValueChangeKind::Removal, 0},
        {KPKeyValueChangeKind::Removal, 0}};
    ASSERT_EQ(recorder.changes.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorder.changes[i].kind, expected[i].first) << i;
        EXPECT_EQ(recorder.changes[i].indexes, QList<qsizetype>{expected[i].second}) << i;
    }
    // isLeaf is announced with each change of the children, even where its value stays false; it
    // turns true when the last child goes.
    EXPECT_EQ(recorder.leafValues, (QList<bool>{false, false, false, false, true}));
    root->setRepresentedObject(QStringLiteral("other"));
    EXPECT_EQ(recorder.leafValues.size(), 6) << "isLeaf observers hear of the represented object";
}

std::shared_ptr<XBSidecarFile> xbSidecar(const QString& path, bool companion);

class XBCompanionHeaderInfo : public XBSidecarHeaderInfo
{
public:
    explicit XBCompanionHeaderInfo(bool companion) : mCompanion(companion) {}
    bool isClipCompanionSidecar() const override { return mCompanion; }

private:
    bool mCompanion;
};

// Returns the header info it was handed, so that no real sidecar has to be parsed. The companion
// flag of that info decides below whether the file counts towards a clip's size.
class XBTestSidecarFile : public XBSidecarFile
{
public:
    std::shared_ptr<XBHeaderInfo> headerInfo() const override { return info; }
    std::shared_ptr<XBHeaderInfo> info;
};

std::shared_ptr<XBSidecarFile> xbSidecar(const QString& path, bool companion)
{
    auto file = XBFile::fileWithPath<XBTestSidecarFile>(path);
    file->info = std::make_shared<XBCompanionHeaderInfo>(companion);
    return file;
}


TEST(XBPlaceholder, FileAndClipPlaceholders)
{
    QTemporaryDir dir;
    const QString clipPath = dir.filePath(QStringLiteral("C0001.mov"));
    xbWriteSizedFile(clipPath, 1000000);
    for (const char* name : {"a.xml", "b.xml", "c.xml", "d.xml"})
        xbWriteSizedFile(dir.filePath(QString::fromLatin1(name)), 2000);

    auto file = XBFile::fileWithPath(clipPath);
    auto row = XBPlaceholder::placeholderWithRepresentedObject<XBFilePlaceholder>(kpObjectValue(file));
    // While a file is represented, its path wins over one set by hand. The set path is kept,
    // though, and shows again once the represented object is cleared.
    row->setPath(QStringLiteral("/elsewhere"));
    EXPECT_EQ(row->path(), clipPath);
    EXPECT_EQ(KUNumberExtensions::byteCountValue(row->fileSize()), 1000000u);
    EXPECT_FALSE(row->duration().isValid());
    row->setRepresentedObject(QVariant());
    EXPECT_EQ(row->path(), QStringLiteral("/elsewhere"));
    auto stringRow = XBPlaceholder::placeholderWithRepresentedObject<XBFilePlaceholder>(QStringLiteral("/x"));
    EXPECT_FALSE(stringRow->file());
    stringRow->setInputDeviceIdentifier(QStringLiteral("com.korvane.device"));
    // A plain string isn't taken for a file or for its path, so the path in the description is
    // empty.
    EXPECT_TRUE(stringRow->description().endsWith(QStringLiteral(" path: , inputDeviceIdentifier: com.korvane.device")));

    auto clip = XBFile::fileWithPath<XBMovieClip>(clipPath);
    auto clipRow = XBPlaceholder::placeholderWithRepresentedObject<XBClipPlaceholder>(kpObjectValue(clip));
    EXPECT_EQ(clipRow->clip(), clip);
    EXPECT_EQ(clipRow->duration(), QVariant(0));
    for (const auto& [name, companion] : {std::pair{"a.xml", true}, std::pair{"b.xml", true}, std::pair{"c.xml", false}}) {
        auto child = XBPlaceholder::placeholderWithRepresentedObject<XBFilePlaceholder>(
            kpObjectValue(xbSidecar(dir.filePath(QString::fromLatin1(name)), companion)));
        clipRow->addObjectToChildren(child);
    }
    // The clip's 1000000 bytes plus two companions of 2000 each; c.xml isn't a companion and is
    // left out.
    EXPECT_EQ(KUNumberExtensions::byteCountValue(clipRow->fileSize()), 1004000u);
    EXPECT_EQ(clipRow->humanReadableFileSize(), QStringLiteral("1.0 MB"));
    // d.xml is a companion and would make 1006000, but the sum was stored at the first read. A
    // size set by hand still replaces it.
    clipRow->addObjectToChildren(XBPlaceholder::placeholderWithRepresentedObject<XBFilePlaceholder>(
        kpObjectValue(xbSidecar(dir.filePath(QStringLiteral("d.xml")), true))));
    EXPECT_EQ(KUNumberExtensions::byteCountValue(clipRow->fileSize()), 1004000u) << "computed once";
    clipRow->setFileSize(KUNumberExtensions::numberWithByteCount(5));
    EXPECT_EQ(KUNumberExtensions::byteCountValue(clipRow->fileSize()), 5u);

    // Without a clip the companion alone makes up the size, and a duration set by hand is
    // returned.
    auto referenced = XBPlaceholder::placeholderWithRepresentedObject<XBClipPlaceholder>(QVariant());
    referenced->addObjectToChildren(XBPlaceholder::placeholderWithRepresentedObject<XBFilePlaceholder>(
        kpObjectValue(xbSidecar(dir.filePath(QStringLiteral("a.xml")), true))));
    EXPECT_EQ(KUNumberExtensions::byteCountValue(referenced->fileSize()), 2000u);
    referenced->setDuration(12);
    EXPECT_EQ(referenced->duration(), QVariant(12));
}

} // namespace
