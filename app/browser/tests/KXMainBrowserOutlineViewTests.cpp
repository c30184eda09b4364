#include "app/browser/KXMainBrowserOutlineView.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

// Rows A (with child A2) and B, two columns of 100.
struct KXOutlineFixture
{
    KXOutlineFixture()
    {
        model.setColumnCount(2);
        auto* a = new QStandardItem(QStringLiteral("A1"));
        a->appendRow({new QStandardItem(QStringLiteral("A2")), new QStandardItem});
        model.appendRow({a, new QStandardItem});
        model.appendRow({new QStandardItem(QStringLiteral("B1")), new QStandardItem});
        view.setModel(&model);
        view.resize(300, 200);
        view.header()->setStretchLastSection(false);
        view.header()->resizeSection(0, 100);
        view.header()->resizeSection(1, 100);
    }
    QStandardItemModel model;
    KXMainBrowserOutlineView view;
};

// A window that counts the keys it is handed.
class KXKeyCountingWindow : public QWidget
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++keys;
        event->accept();
    }
};

} // namespace

TEST(KXMainBrowserOutlineView, ActiveRowFrameFollowsTheVisibleRows)
{
    KXOutlineFixture f;
    int asked = 0;
    int answer = -1;
    f.view.setActiveRowProvider([&] {
        ++asked;
        return answer;
    });
    EXPECT_EQ(f.view.activeRow(), -1);
    // Row 1 collapsed is B1; its frame is 5 wider each side and 1 narrower, line width 1.5.
    answer = 1;
    f.view.invalidateActiveRow();
    const QRect b = f.view.visualRect(f.model.index(1, 0));
    EXPECT_EQ(f.view.activeRowFrameRect(1), QRectF(-5, b.top(), 209, b.height()));
    EXPECT_EQ(KXMainBrowserOutlineView::kActiveRowLineWidth, 1.5);
    // Asked once until something changes; an expansion asks again.
    f.view.activeRow();
    f.view.activeRow();
    const int before = asked;
    f.view.expand(f.model.index(0, 0));
    f.view.activeRow();
    EXPECT_EQ(asked, before + 1);
    // A row that is not displayed has no frame.
    EXPECT_TRUE(f.view.activeRowFrameRect(7).isEmpty());
}

TEST(KXMainBrowserOutlineView, DragImagesMaskAndFullScreenSpace)
{
    KXOutlineFixture f;
    QImage poster(200, 100, QImage::Format_RGB32);
    poster.fill(Qt::red);
    f.view.setPosterProvider([&] { return poster; });
    QPointF offset(1, 1);
    EXPECT_EQ(f.view.dragImageForRows({0}, &offset).size(), QSize(100, 50));
    EXPECT_EQ(offset, QPointF(1, 1));
    const QImage badged = f.view.dragImageForRows({0, 1, 2}, &offset);
    EXPECT_EQ(offset, QPointF(25, -5));
    EXPECT_NE(badged, KXMainBrowserOutlineView::dragImage()); // the badge is drawn in
    EXPECT_EQ(KXMainBrowserOutlineView::draggingSourceOperationMaskForLocal(true), 0xFFFFFFFFu);
    EXPECT_EQ(KXMainBrowserOutlineView::draggingSourceOperationMaskForLocal(false), 0u);

    KXKeyCountingWindow window;
    f.view.setParent(&window);
    bool fullscreen = false;
    f.view.setFullscreenProvider([&] { return fullscreen; });
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&f.view, &space);
    EXPECT_EQ(window.keys, 0);
    fullscreen = true;
    QApplication::sendEvent(&f.view, &space);
    EXPECT_EQ(window.keys, 1);
    f.view.setParent(nullptr);
}
