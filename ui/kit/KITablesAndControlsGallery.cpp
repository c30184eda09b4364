/*
 * Builds sample pages of the kit's tables, cells, buttons, panels and tab view and adds them to a
 * gallery with a name, size, caption and factory. Each factory returns a new widget, already
 * filled with its sample data. Cells that are no widgets are shown through a table's delegate or
 * painted by a PaintedWidget. What would move or open a window of its own becomes a still picture:
 * the menu and the panel are grabbed into labels, and the tab view's slide is frozen with
 * GalleryClock.
 */
#include "ui/kit/KITablesAndControlsGallery.h"

#include "platform/core/KPClock.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPArrayModel.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPViewController.h"
#include "ui/kit/KIContentCells.h"
#include "ui/kit/KIHUDPanel.h"
#include "ui/kit/KIHUDButton.h"
#include "ui/kit/KIIndicatorCells.h"
#include "ui/kit/KIMarbleTableSkin.h"
#include "ui/kit/KIMenuButton.h"
#include "ui/kit/KIPlaceholderViews.h"
#include "ui/kit/KITabView.h"
#include "ui/kit/KIViewControllerDebugView.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// The page has no parent, so the caller owns it. Without autoFillBackground the palette's Window
// colour would not be painted once the page is a child of another widget.
QWidget* galleryPage(const QSize& size, const QColor& background)
{
    auto* page = new QWidget;
    page->resize(size);
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, QColor(0xd8, 0xd8, 0xd8));
    page->setPalette(palette);
    return page;
}

QPalette darkTablePalette(QPalette palette)
{
    palette.setColor(QPalette::Base, QColor(0x24, 0x24, 0x24));
    palette.setColor(QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2c));
    palette.setColor(QPalette::Text, QColor(0xdd, 0xdd, 0xdd));
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x5d, 0x8c));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// A small film-strip icon in a colour, at 16 and 32 points.
QIcon clipIcon(const QColor& colour)
{
    QIcon icon;
    for (int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The strip is laid out on a grid of 16 units and scaled: unit is 1 at 16 points and 2 at
        // 32. The holes start at 2.5, 5.7, 8.9 and 12.1 units, and the last one ends at 13.7,
        // inside the strip's right edge at 15.
        const double unit = side / 16.0;
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(unit, 3 * unit, 14 * unit, 10 * unit), 2 * unit, 2 * unit);
        painter.setBrush(QColor(0x20, 0x20, 0x20));
        for (int hole = 0; hole < 4; ++hole) {
            painter.drawRect(QRectF((2.5 + hole * 3.2) * unit, 4 * unit, 1.6 * unit, 1.4 * unit));
            painter.drawRect(QRectF((2.5 + hole * 3.2) * unit, 10.6 * unit, 1.6 * unit, 1.4 * unit));
        }
        // The painter has to finish before the pixmap is shared with the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The marble table: an array controller's clips sorted on the reel, the second column.
class MarbleTablePage : public QWidget
{
public:
    MarbleTablePage()
    {
        resize(420, 170);
        QVariantList clips;
        // The rows are not in reel order, so the sorting below can be seen: the two R1 clips come
        // first, then R2, R3 and R4.
        const char* rows[][3] = {{"A001C003", "R2", "00:01:12"},
                                 {"A001C001", "R1", "00:00:48"},
                                 {"B002C010", "R4", "00:03:05"},
                                 {"A002C007", "R3", "00:02:20"},
                                 {"B001C002", "R1", "00:00:31"}};
        for (const auto& row : rows)
            clips.append(QVariantMap{{"name", row[0]}, {"reel", row[1]}, {"duration", row[2]}});
        mController.setContent(clips);
        mController.setSortDescriptors({KPSortDescriptor(QStringLiteral("reel"), true)});
        mModel = std::make_unique<KPArrayModel>(mController,
                                                KPModelColumns{{"Clip", "name"}, {"Reel", "reel"}, {"Duration", "duration"}});
        auto* table = new QTableView(this);
        table->setGeometry(0, 0, 420, 170);
        table->setPalette(darkTablePalette(table->palette()));
        table->setModel(mModel.get());
        table->verticalHeader()->hide();
        table->setShowGrid(false);
        table->setAlternatingRowColors(true);
        KIMarbelizer::marbelizeTableView(table);
        table->horizontalHeader()->resizeSection(0, 170);
        table->horizontalHeader()->resizeSection(1, 110);
        table->horizontalHeader()->setStretchLastSection(true);
        table->selectRow(1);
    }

private:
    KPArrayController mController;
    // Declared after mController, so the model is destroyed before the controller it was made
    // with.
    std::unique_ptr<KPArrayModel> mModel;
};

// A QTableView owns neither its model nor its column delegates, so the callers give the model the
// page as its parent, and the delegate is handed the table.
QTableView* cellTable(QWidget* page, QStandardItemModel* model, std::unique_ptr<KITextCell> cell, int rowHeight)
{
    auto* table = new QTableView(page);
    table->setGeometry(page->rect());
    table->setPalette(darkTablePalette(table->palette()));
    table->setModel(model);
    table->verticalHeader()->hide();
    table->horizontalHeader()->hide();
    table->setShowGrid(false);
    // The headers are hidden but still decide the sizes: the stretched last section makes the
    // single column fill the table, and the vertical header's section size is the row height.
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    // The colour has to be set before the cell is moved into the delegate, as the pointer is null
    // afterwards.
    cell->setTextColor(QColor(0xdd, 0xdd, 0xdd));
    table->setItemDelegateForColumn(0, new KICellDelegate(std::move(cell), table));
    return table;
}

QWidget* imageAndTextPage()
{
    QWidget* page = galleryPage(QSize(300, 130), QColor(0x24, 0x24, 0x24));
    auto* model = new QStandardItemModel(5, 1, page);
    const char* names[] = {"A001C003_230416_R2EF", "A001C004_230416_R2EF", "Day 12 – Unit B", "Sound roll 4",
                           "Graded proxies"};
    const QColor colours[] = {QColor(0xe8, 0xc5, 0x4a), QColor(0xe8, 0xc5, 0x4a), QColor(0x7f, 0xc8, 0xff),
                              QColor(0x9c, 0xd6, 0x7a), QColor(0xd0, 0x7a, 0xc8)};
    // Both arrays are read by row, so a new row needs an entry in each and a higher count here and
    // in the model.
    for (int row = 0; row < 5; ++row)
        model->setData(model->index(row, 0), QVariant::fromValue(KIImageAndTextCellContent::contentWithImage(
                                                 clipIcon(colours[row]), QString::fromUtf8(names[row]), QSizeF(16, 16))));
    QTableView* table = cellTable(page, model, std::make_unique<KIImageAndTextCell>(), 24);
    table->selectRow(0);
    // The editor comes from the column's delegate, so this has to follow cellTable(). Editing the
    // third row leaves the selection on the first, and one picture shows both states.
    table->edit(model->index(2, 0));
    return page;
}

KPAttributedString styled(const QString& text, const QString& font, double size, QColor colour)
{
    KPAttributedString string = KPAttributedString::withFont(text, font, size);
    KPTextAttributes attributes;
    attributes.foregroundColor =
        KPColor::calibratedRGB(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 1);
    string.addAttributes(attributes);
    return string;
}

QWidget* multipleStringsPage()
{
    QWidget* page = galleryPage(QSize(300, 150), QColor(0x24, 0x24, 0x24));
    auto* model = new QStandardItemModel(3, 1, page);
    const char* rows[][3] = {{"A001C003", "ProRes 4444 · 3840 × 2160", "00:01:12:04"},
                             {"A001C004", "ProRes 4444 · 3840 × 2160", "00:00:48:17"},
                             {"B002C010", "ARRIRAW · 4448 × 1856", "00:03:05:00"}};
    for (int row = 0; row < 3; ++row)
        model->setData(
            model->index(row, 0),
            QVariant::fromValue(KIMultipleAttributedStringCellContent::contentWithAttributedStrings(
                {styled(QString::fromUtf8(rows[row][0]), QStringLiteral("Helvetica Neue Bold"), 12, QColor(0xee, 0xee, 0xee)),
                 styled(QString::fromUtf8(rows[row][1]), QStringLiteral("Helvetica"), 10, QColor(0xaa, 0xaa, 0xaa)),
                 styled(QString::fromUtf8(rows[row][2]), QStringLiteral("Helvetica"), 10, QColor(0x7f, 0xc8, 0xff))})));
    // The row height of 50 has to hold lines of 12, 10 and 10 points, which is 32 points of type
    // and the space between the lines.
    cellTable(page, model, std::make_unique<KIMultipleAttributedStringCell>(), 50)->selectRow(1);
    return page;
}

// A widget that paints through a function: how the cells show outside a table.
class PaintedWidget : public QWidget
{
public:
    // The function must not be empty, since calling an empty std::function in paintEvent() throws.
    PaintedWidget(QWidget* parent, std::function<void(QPainter&, QWidget*)> paint)
        : QWidget(parent), mPaint(std::move(paint))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        mPaint(painter, this);
    }

private:
    std::function<void(QPainter&, QWidget*)> mPaint;
};

// Holds the cells as members with fixed values, and one PaintedWidget over the whole page draws
// them all. The rectangles in its function are therefore in page coordinates.
class IndicatorsPage : public QWidget
{
public:
    IndicatorsPage()
    {
        resize(340, 150);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(0x3a, 0x3a, 0x3a));
        palette.setColor(QPalette::WindowText, QColor(0xd8, 0xd8, 0xd8));
        setPalette(palette);
        for (int i = 0; i < 2; ++i) {
            mSpinners[i].setSpinning(true);
            mSpinners[i].setStep(i == 0 ? 0 : 3);
        }
        for (int i = 0; i < 2; ++i) {
            mBars[i].setDoubleValue(0.25);
            // Both bars have the same value, so just the height differs: 12 in a frame 20 high and
            // 24 in one 30 high.
            mBars[i].setHeight(i == 0 ? 12 : 24);
        }
        mLevel.setDoubleValue(0.6);
        mHighlighted.setDoubleValue(0.35);
        auto* painted = new PaintedWidget(this, [this](QPainter& painter, QWidget* view) {
            painter.setPen(QColor(0xd8, 0xd8, 0xd8));
            painter.drawText(QRectF(10, 8, 150, 16), QStringLiteral("spinner, steps 0 and 3"));
            mSpinners[0].drawWithFrame(&painter, QRectF(10, 24, 40, 30), view);
            mSpinners[1].drawWithFrame(&painter, QRectF(60, 24, 40, 30), view);
            painter.drawText(QRectF(170, 8, 160, 16), QStringLiteral("bars at 0.25, heights 12, 24"));
            mBars[0].drawWithFrame(&painter, QRectF(170, 24, 160, 20), view);
            mBars[1].drawWithFrame(&painter, QRectF(170, 48, 160, 30), view);
            painter.drawText(QRectF(10, 88, 320, 16), QStringLiteral("level indicator; highlighted"));
            mLevel.drawWithFrame(&painter, QRectF(10, 108, 150, 14), view);
            // The blue band lies behind the highlighted cell and has to be painted first. It
            // reaches 5 points past the cell at the sides and 6 above and below.
            painter.fillRect(QRectF(170, 102, 160, 26), QColor(0x2f, 0x5d, 0x8c));
            mHighlighted.drawWithFrame(&painter, QRectF(175, 108, 150, 14), view);
        });
        painted->setGeometry(rect());
    }

private:
    KIStatusIndicatorCell mSpinners[2];
    KIProgressIndicatorCell mBars[2];
    KPLevelIndicatorCell mLevel;
    KIHighlightedLevelIndicatorCell mHighlighted;
};

// The menu button with its menu open: the menu, which is a window of its own, drawn where it
// pops up, 6 points below the button.
class MenuButtonPage : public QWidget
{
public:
    MenuButtonPage()
    {
        resize(240, 150);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(0xe6, 0xe6, 0xe6));
        setPalette(palette);
        for (const char* title : {"Render ProRes 422 HQ", "Render H.264 proxies", "Render DNxHR HQX"})
            mMenu.addAction(new KPAction(QString::fromLatin1(title), QStringLiteral("renderSelection:"), &mMenu));
        mButton = new KIMenuButton(this);
        mButton->setGeometry(10, 10, 180, 24);
        mButton->setButtonMenu(&mMenu);
        mButton->setAutosaveName(QStringLiteral("kit.gallery.menuButton"));
        // Called by hand because no layout builds this button; the menu and the autosave name are
        // in place before it.
        mButton->awakeFromNib();
        // A menu that was never shown is neither styled nor sized yet, and both the picture and
        // the label's rectangle depend on its final size.
        mMenu.ensurePolished();
        mMenu.adjustSize();
        auto* shown = new QLabel(this);
        shown->setPixmap(mMenu.grab());
        // The button ends at y = 10 + 24 = 34, so the menu's picture starts at 40, in line with
        // the button's left edge.
        shown->setGeometry(QRect(QPoint(10, 10 + 24 + 6), mMenu.size()));
    }

private:
    QMenu mMenu;
    KIMenuButton* mButton = nullptr;
};

// The loop makes three of the four combinations of broad and selected. The fourth stands in a
// second row, as its 120 points would not fit beside the broad button, which ends at 250 of 300.
QWidget* recessedButtonsPage()
{
    QWidget* page = galleryPage(QSize(300, 60), QColor(0xd0, 0xd0, 0xd0));
    struct Button
    {
        const char* title;
        bool broad, selected;
        int x, width;
    };
    for (const Button& each : {Button{"Clips", false, false, 10, 60}, Button{"Grade", false, true, 80, 60},
                               Button{"All versions", true, false, 150, 100}}) {
        auto* button = new KIRecessedButton(page);
        button->setText(QString::fromLatin1(each.title));
        button->setFlat(true);
        button->setBroad(each.broad);
        button->setSelected(each.selected);
        button->setGeometry(each.x, 8, each.width, 22);
    }
    auto* broadSelected = new KIRecessedButton(page);
    broadSelected->setText(QStringLiteral("Selected broad"));
    broadSelected->setFlat(true);
    broadSelected->setBroad(true);
    broadSelected->setSelected(true);
    broadSelected->setGeometry(150, 34, 120, 22);
    return page;
}

QWidget* grayGradientBoxPage()
{
    QWidget* page = galleryPage(QSize(260, 80), QColor(0x80, 0x80, 0x80));
    auto* box = new KIGrayGradientBox(page);
    box->setGeometry(10, 10, 240, 60);
    auto* label = new QLabel(QStringLiteral("Metadata"), box);
    label->setStyleSheet(QStringLiteral("color: #e0e0e0"));
    label->setGeometry(10, 20, 200, 20);
    return page;
}

// The HUD panel is a window of its own: drawn as it shows over a backdrop.
QWidget* hudPanelPage()
{
    QWidget* page = galleryPage(QSize(300, 160), QColor(0x5a, 0x6e, 0x82));
    // The panel lives on the stack: its content and button are destroyed with it at return, and
    // what stays on the page is the pixmap grabbed before that.
    KIHUDPanel panel(QRect(0, 0, 240, 120));
    auto* content = new PaintedWidget(&panel, [](QPainter& painter, QWidget* view) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath body;
        body.addRoundedRect(QRectF(view->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(body, QColor(0x18, 0x18, 0x18, 0xd8));
        painter.setPen(QColor(0xe6, 0xe6, 0xe6));
        painter.drawText(QRectF(14, 10, 200, 18), QStringLiteral("Offload A001"));
        painter.setPen(QColor(0xa0, 0xa0, 0xa0));
        painter.drawText(QRectF(14, 32, 200, 18), QStringLiteral("2 of 3 destinations verified"));
    });
    content->setGeometry(0, 0, 240, 120);
    auto* button = new KIHUDButton(QStringLiteral("Close"), content);
    button->setGeometry(150, 84, 76, 22);
    panel.resize(240, 120);
    auto* shown = new QLabel(page);
    shown->setPixmap(panel.grab());
    // This centres the picture: 300 - 240 leaves 30 at each side, and 160 - 120 leaves 20 above
    // and below.
    shown->setGeometry(30, 20, 240, 120);
    return page;
}

QWidget* placeholderOutlinePage()
{
    QWidget* page = galleryPage(QSize(400, 220), QColor(0x24, 0x24, 0x24));
    auto* outline = new KIPlaceholderOverlayOutlineView(page);
    outline->setGeometry(page->rect());
    outline->setPalette(darkTablePalette(outline->palette()));
    // No rows but two columns: the outline is empty, as the placeholder needs, and still has its
    // two header titles.
    auto* model = new QStandardItemModel(0, 2, page);
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Date")});
    outline->setModel(model);
    outline->setPlaceholderString(QStringLiteral("No Clips"));
    outline->setShowPlaceholder(true);
    return page;
}

// Adds nothing to its base; it gives the debug views a controller with a class name to show.
class DebugController : public KPViewController
{
    KP_OBJECT(DebugController)
};

class DebugViewPage : public QWidget
{
public:
    DebugViewPage()
    {
        resize(380, 100);
        std::srand(57); // the same pastels at every rendering
        const QString titles[] = {QStringLiteral("Metadata"), QString(), QString()};
        // The first view gets a title and a controller, the second a controller alone and the
        // third neither. The step of 122 is the width of 114 plus a gap of 8, so the last view
        // ends at 10 + 244 + 114 = 368 of 380.
        for (int i = 0; i < 3; ++i) {
            auto* view = new KIViewControllerDebugView(this);
            view->setGeometry(10 + i * 122, 10, 114, 80);
            view->setTitle(titles[i]);
            if (i < 2)
                view->setViewController(&mController);
        }
    }

private:
    DebugController mController;
};

// A clock that only moves when told, for a picture in the middle of an animation.
class GalleryClock final : public KPClock
{
public:
    double now() const override { return mNow; }
    // An interval of 0 marks an entry that runs once. A repeating one gets at least 1 ms, since
    // advance() would otherwise take it for a single one; a negative delay counts as 0.
    Ticket schedule(double seconds, bool repeats, Callback callback) override
    {
        const Ticket ticket = newTicket();
        mEntries[ticket] = {mNow + std::max(seconds, 0.0), repeats ? std::max(seconds, 1e-3) : 0, std::move(callback)};
        return ticket;
    }
    void cancel(Ticket ticket) override { mEntries.erase(ticket); }
    // Runs the callbacks due up to the target in order of time and looks for the earliest one anew
    // in each round, because a callback may schedule or cancel entries. Advancing from 0 by 0.25
    // with an entry repeating every 0.1 calls it at 0.1 and 0.2 and leaves it due at 0.3. Entries
    // due at the same time run in ticket order, the order of the map.
    void advance(double seconds)
    {
        const double target = mNow + seconds;
        for (;;) {
            auto next = mEntries.end();
            // The 1e-9 makes up for rounding: three steps of 0.1 add up to slightly more than 0.3
            // and still count as due at 0.3.
            for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
                if (it->second.due <= target + 1e-9 && (next == mEntries.end() || it->second.due < next->second.due))
                    next = it;
            if (next == mEntries.end())
                break;
            // During the callback now() gives the entry's due time, not the target.
            mNow = std::max(mNow, next->second.due);
            // Copied, since the entry may be erased just below or by the callback itself while it
            // runs.
            const Callback callback = next->second.callback;
            // The next due time counts from the last one, so repeats do not drift, and it is set
            // before the call so that the callback can still cancel the entry.
            if (next->second.interval > 0)
                next->second.due += next->second.interval;
            else
                mEntries.erase(next);
            callback();
        }
        mNow = target;
    }

private:
    struct Entry
    {
        double due;
        double interval;
        Callback callback;
    };
    double mNow = 0;
    std::map<Ticket, Entry> mEntries;
};

QLabel* tabPage(const QString& title, const QColor& colour)
{
    auto* page = new QLabel(title);
    page->setAlignment(Qt::AlignCenter);
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, Qt::white);
    page->setPalette(palette);
    QFont font = page->font();
    font.setPointSize(18);
    page->setFont(font);
    return page;
}

// 0.25 s into the 0.5 s slide from the first tab to the second, frozen there.
QWidget* tabViewMidSlidePage()
{
    auto* tabs = new KITabView;
    tabs->resize(360, 200);
    tabs->addTab(tabPage(QStringLiteral("Clips"), QColor(0x2f, 0x5d, 0x8c)), QStringLiteral("Clips"));
    tabs->addTab(tabPage(QStringLiteral("Grade"), QColor(0x8c, 0x4a, 0x2f)), QStringLiteral("Grade"));
    tabs->addTab(tabPage(QStringLiteral("Render"), QColor(0x3d, 0x7a, 0x3a)), QStringLiteral("Render"));
    // The slide takes its frames from the pages' geometry, which showing the widget settles; the
    // attribute keeps the window off the screen.
    tabs->setAttribute(Qt::WA_DontShowOnScreen);
    tabs->show();
    tabs->resize(360, 200);
    GalleryClock clock;
    // Installed before the slide starts, so that this clock times it.
    KPClock* previous = KPClock::install(&clock);
    tabs->selectTabViewItem(1);
    // The second tab is next to the first, so the slide lasts 0.5 s and this is half its time.
    clock.advance(0.25);
    if (const KPViewAnimation::Ref& slide = tabs->runningSlide()) {
        // Stopped without its end: the pages stay where the slide has them.
        slide->setDelegate(nullptr);
        slide->stop();
    }
    // The previous clock has to be back before the local one is destroyed at return. The stopped
    // slide stays in the view, so a later tab request would just move the goal.
    KPClock::install(previous);
    return tabs;
}

} // namespace

// Pages that are classes need a lambda around their constructor, while the page functions are
// passed as they are. The sizes repeat those the pages give themselves, so both have to be changed
// together.
void kiRegisterTablesAndControlsGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("kit.table.marble"), QSize(420, 170),
                     QStringLiteral("a marble table sorted on its second column, one row selected"),
                     [] { return new MarbleTablePage; }});
    gallery.addPage({QStringLiteral("kit.cells.image-and-text"), QSize(300, 130),
                     QStringLiteral("image-and-text cells with icons, the first row selected, the third editing"),
                     imageAndTextPage});
    gallery.addPage({QStringLiteral("kit.cells.multiple-strings"), QSize(300, 150),
                     QStringLiteral("cells of three styled strings centred as a block, the second row selected"),
                     multipleStringsPage});
    gallery.addPage({QStringLiteral("kit.indicators"), QSize(340, 150),
                     QStringLiteral("spinner at steps 0 and 3, progress bars at 0.25 with heights 12 and 24, level "
                                    "indicators"),
                     [] { return new IndicatorsPage; }});
    gallery.addPage({QStringLiteral("kit.menu-button"), QSize(240, 150),
                     QStringLiteral("a menu button with its menu open below it"), [] { return new MenuButtonPage; }});
    gallery.addPage({QStringLiteral("kit.recessed-button"), QSize(300, 60),
                     QStringLiteral("recessed buttons: normal and broad, unselected and selected"), recessedButtonsPage});
    gallery.addPage({QStringLiteral("kit.gray-gradient-box"), QSize(260, 80),
                     QStringLiteral("the grey gradient box with its edge lines"), grayGradientBoxPage});
    gallery.addPage(
        {QStringLiteral("kit.hud-panel"), QSize(300, 160), QStringLiteral("a HUD panel over a backdrop"), hudPanelPage});
    gallery.addPage({QStringLiteral("kit.outline.placeholder"), QSize(400, 220),
                     QStringLiteral("an empty outline showing its placeholder"), placeholderOutlinePage});
    gallery.addPage({QStringLiteral("kit.debug-view"), QSize(380, 100),
                     QStringLiteral("debug views: a title, a controller's class name, no controller"),
                     [] { return new DebugViewPage; }});
    gallery.addPage({QStringLiteral("kit.tab-view.mid-slide"), QSize(360, 200),
                     QStringLiteral("a tab view 0.25 s into the 0.5 s slide from the first tab to the second"),
                     tabViewMidSlidePage});
}
