/*
 * Takes the shared preview panel through the handover of control between responders, the preview
 * built for a file, and the showing and stepping of items. The panel asks a list of responders in
 * order; the one that accepts begins control and lends its data source, after the former one has
 * ended. Keys go to the delegate before the panel acts on them. Since the panel and its image
 * provider outlive a test, the tests withdraw the local objects they lent before they return.
 */
#include "platform/ui/KPPreviewPanel.h"
#include "platform/ui/KPResponder.h"

#include <QFile>
#include <QKeyEvent>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A responder that lends itself as data source while it accepts control, and logs the calls.
class KPPreviewTestController : public KPResponder, public KPPreviewPanelController, public KPPreviewPanelDataSource
{
public:
    // The log is held by reference and shared between controllers, which records the order of
    // calls across them; it must outlive them.
    KPPreviewTestController(QString name, QStringList& log) : mName(std::move(name)), mLog(log) {}
    bool accepts = true;
    bool acceptsPreviewPanelControl(KPPreviewPanel&) override { return accepts; }
    void beginPreviewPanelControl(KPPreviewPanel& panel) override
    {
        mLog.append(mName + QStringLiteral(".begin"));
        // The panel is lent a plain pointer to this object, so the matching end has to take it
        // back.
        panel.setDataSource(this);
    }
    void endPreviewPanelControl(KPPreviewPanel& panel) override
    {
        mLog.append(mName + QStringLiteral(".end"));
        panel.setDataSource(nullptr);
    }
    qsizetype numberOfPreviewItemsInPreviewPanel(KPPreviewPanel&) override { return 1; }

private:
    QString mName;
    QStringList& mLog;
};

TEST(KPPreviewPanel, TheFirstAcceptingResponderTakesControlAfterTheOldOneEndedIt)
{
    QStringList log;
    auto first = std::make_shared<KPPreviewTestController>(QStringLiteral("first"), log);
    auto second = std::make_shared<KPPreviewTestController>(QStringLiteral("second"), log);
    // A responder without the controller interface; it stands first in the list to show that the
    // panel passes over it.
    auto plain = std::make_shared<KPResponder>();
    KPPreviewPanel& panel = KPPreviewPanel::sharedPreviewPanel();

    panel.updateControllerAmong({plain.get(), first.get(), second.get()});
    EXPECT_EQ(panel.currentController(), first.get());
    EXPECT_EQ(panel.dataSource(), first.get());
    // Changing the flag does nothing by itself; control moves only when the panel is next told to
    // update.
    first->accepts = false;
    panel.updateControllerAmong({plain.get(), first.get(), second.get()});
    EXPECT_EQ(panel.currentController(), second.get());
    EXPECT_EQ(panel.dataSource(), second.get());
    // The one in control begins again: what it lends may have changed.
    panel.updateControllerAmong({second.get()});
    second->accepts = false;
    panel.updateControllerAmong({second.get()});
    EXPECT_EQ(panel.currentController(), nullptr);
    EXPECT_EQ(panel.dataSource(), nullptr);
    // Four updates gave six entries: first begins; first ends and second begins; second ends and
    // begins again because it was already in control; second ends when it refuses.
    EXPECT_EQ(log, (QStringList{"first.begin", "first.end", "second.begin", "second.end", "second.begin", "second.end"}));

    second->accepts = true;
    panel.updateControllerAmong({second.get()});
    // Called while the controller is still alive, so the panel can end its control properly
    // instead of keeping a pointer to a destroyed object.
    panel.controllerWillGoAway(second.get());
    EXPECT_EQ(panel.currentController(), nullptr);
    EXPECT_EQ(log.last(), QStringLiteral("second.end"));
}

// Sees the keys first and takes the ones it is told to.
class KPPreviewTestDelegate : public KPPreviewPanelDelegate, public KPPreviewPanelDataSource
{
public:
    bool previewPanelHandleEvent(KPPreviewPanel&, QKeyEvent* event) override
    {
        seen.append(event->key());
        // True means the key is used up and the panel must not act on it. The key is noted before
        // the decision, so refused keys are in the list too.
        return event->key() == taken;
    }
    qsizetype numberOfPreviewItemsInPreviewPanel(KPPreviewPanel&) override { return urls.size(); }
    // QList::value gives an empty URL for an index out of range, where at() would assert.
    QUrl previewPanelPreviewItemURLAtIndex(KPPreviewPanel&, qsizetype index) override { return urls.value(index); }
    QList<int> seen;
    int taken = Qt::Key_Up;
    QList<QUrl> urls;
};

TEST(KPPreviewPanel, AFileShowsTheProvidersPictureElseItsTextElseItsInformation)
{
    QTemporaryDir folder;
    // The file is closed, and its data flushed, when the local QFile is destroyed on return, so
    // the preview reads complete content.
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return QUrl::fromLocalFile(file.fileName());
    };
    const QUrl picture = write(QStringLiteral("frame.png"), "not decoded here");
    const QUrl text = write(QStringLiteral("notes.txt"), "Take 3 is the one.\n");
    // Bytes of value 1 do not pass for text, and the provider has no picture for this path, so
    // only the information is left; its 1500 bytes are shown as 1.5 KB.
    const QUrl other = write(QStringLiteral("clip.bin"), QByteArray(1500, '\x01'));
    KPPreviewPanel::setImageProvider([&](const QString& path, const QSize& size) {
        QImage image;
        // For other paths the image stays null, which tells the panel to go on to text or
        // information. The picture's own bytes are no image, so its preview can come only from
        // here.
        if (path == picture.toLocalFile()) {
            image = QImage(size.boundedTo(QSize(64, 32)), QImage::Format_RGB32);
            image.fill(Qt::red);
        }
        return image;
    });
    const QSize size(200, 100);
    const KPPreviewPanelItemPreview image = KPPreviewPanel::previewOfFile(picture, size);
    EXPECT_EQ(image.kind, KPPreviewPanelItemPreview::Kind::Image);
    EXPECT_EQ(image.image.size(), QSize(64, 32));
    EXPECT_EQ(image.title, QStringLiteral("frame.png"));
    const KPPreviewPanelItemPreview plain = KPPreviewPanel::previewOfFile(text, size);
    EXPECT_EQ(plain.kind, KPPreviewPanelItemPreview::Kind::Text);
    EXPECT_EQ(plain.text, QStringLiteral("Take 3 is the one.\n"));
    const KPPreviewPanelItemPreview information = KPPreviewPanel::previewOfFile(other, size);
    EXPECT_EQ(information.kind, KPPreviewPanelItemPreview::Kind::Information);
    EXPECT_TRUE(information.text.startsWith(QStringLiteral("clip.bin\n1.5 KB\n"))) << information.text.toStdString();
    const KPPreviewPanelItemPreview missing =
        KPPreviewPanel::previewOfFile(QUrl::fromLocalFile(folder.filePath("gone.mov")), size);
    EXPECT_EQ(missing.kind, KPPreviewPanelItemPreview::Kind::Information);
    EXPECT_TRUE(missing.text.contains(QStringLiteral("could not be found")));
    // The provider captures the local picture URL by reference and is stored beyond this test, so
    // it has to be removed before the return.
    KPPreviewPanel::setImageProvider(nullptr);
}

TEST(KPPreviewPanel, TheDelegateSeesKeysFirstAndAHiddenPanelBuildsNothing)
{
    KPPreviewPanel& panel = KPPreviewPanel::sharedPreviewPanel();
    KPPreviewTestDelegate delegate;
    QTemporaryDir folder;
    for (const char* name : {"a.txt", "b.txt"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file contains its own name, so the preview text tells which item is shown.
        file.write(name);
        delegate.urls.append(QUrl::fromLocalFile(file.fileName()));
    }
    panel.setDataSource(&delegate);
    panel.setDelegate(&delegate);
    panel.setCurrentPreviewItemIndex(0);
    // The count is taken after the data source and index are set, so the comparison covers
    // reloadData alone.
    const int builds = panel.previewBuildCount();
    panel.reloadData();
    EXPECT_EQ(panel.previewBuildCount(), builds) << "hidden";

    panel.makeKeyAndOrderFront();
    ASSERT_TRUE(panel.window());
    EXPECT_TRUE(panel.window()->isVisible());
    // Coming to the front builds the preview that was held back while the panel was hidden.
    EXPECT_EQ(panel.currentPreview().text, QStringLiteral("a.txt"));
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier), right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    EXPECT_TRUE(panel.handleKeyEvent(&up));
    EXPECT_EQ(panel.currentPreviewItemIndex(), 0) << "taken by the delegate";
    EXPECT_TRUE(panel.handleKeyEvent(&right));
    EXPECT_EQ(delegate.seen, QList<int>({Qt::Key_Up, Qt::Key_Right}));
    EXPECT_EQ(panel.currentPreviewItemIndex(), 1) << "the panel's own step";
    EXPECT_EQ(panel.currentPreview().text, QStringLiteral("b.txt"));
    QTest::keyClick(panel.window(), Qt::Key_Down);
    EXPECT_EQ(delegate.seen.last(), int(Qt::Key_Down)) << "the window's key presses reach the delegate";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The delegate takes only Up, so Escape reaches the panel, which hides its window but keeps
    // the window object.
    EXPECT_TRUE(panel.handleKeyEvent(&escape));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.window()->isVisible());
    // The delegate is a local that served in both roles, while the shared panel lives on, so both
    // pointers are cleared.
    panel.setDataSource(nullptr);
    panel.setDelegate(nullptr);
}

} // namespace
