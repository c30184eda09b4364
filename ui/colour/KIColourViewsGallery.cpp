/*
 * Builds sample pages for the colour balls, sliders, combos, text views and racks, and registers
 * them from one table. Simple pages place a view under a caption, set its range and then its
 * value. Pages made from controllers also store the controller in a shared list, because the
 * builder returns only a widget and its local reference would otherwise be the last one it holds.
 * Rack pages stop their running animations so that they show the final state at once.
 */
#include "ui/colour/KIColourControlsGallery.h"

#include "platform/ui/KPAnimation.h"
#include "platform/ui/KPGallery.h"
#include "ui/colour/KIColorComboViews.h"
#include "ui/colour/KIColorControlView.h"
#include "ui/colour/KIColorSliderViews.h"
#include "ui/colour/KIColorSquareControlView.h"
#include "ui/colour/KIRackPanels.h"
#include "ui/colour/KIRackViewController.h"
#include "platform/ui/KPLayer.h"
#include "utilities/colour/KUTriple.h"
#include "utilities/values/KUTuple.h"

#include <QLabel>
#include <memory>
#include <vector>

namespace {

// The controllers behind the pages live as long as the process.
std::vector<std::shared_ptr<KPObject>>& colourViewsGalleryControllers()
{
    // Created on the first call and shared by the builders. Entries are only added, so building a
    // controller page again keeps the earlier controllers as well.
    static std::vector<std::shared_ptr<KPObject>> controllers;
    return controllers;
}

std::shared_ptr<KUTriple> colourViewsRGB(float red, float green, float blue)
{
    // Returned through the base type that the views' triple setters are given throughout these
    // pages.
    return KURGBTriple::tripleWithRed(red, green, blue);
}

// A widget of a page placed below a caption.
template <typename View> View* colourViewsPlaced(QWidget* page, int x, const QString& caption)
{
    // The view is moved but not resized, so its constructor must take the parent and set a size.
    // The caption copies that width, which centres it over the view.
    auto* view = new View(page);
    view->move(x, 22);
    kiColourGalleryCaption(page, caption, x, 4, view->width());
    return view;
}

QWidget* colourBallPage()
{
    QWidget* result = kiColourGalleryPage(QSize(220, 270));
    auto* ball = colourViewsPlaced<KIColorBallView>(result, 10, QStringLiteral("angle 120, radius 0.5, level 0.3"));
    // The arguments follow the caption: angle 120, radius 0.5, level 0.3.
    ball->setColorTriple(KUARLTriple::tripleWithAngle(120, 0.5f, 0.3f));
    return result;
}

QWidget* colourRGBSlidersPage()
{
    QWidget* result = kiColourGalleryPage(QSize(430, 130));
    for (int i = 0; i < 2; ++i) {
        // The views start at x 10 and 220.
        auto* view = colourViewsPlaced<KIRGBColorSliderView>(result, 10 + i * 210,
                                                             i == 0 ? QStringLiteral("unlocked") : QStringLiteral("locked"));
        view->setMinColorTriple(colourViewsRGB(0, 0, 0));
        view->setMaxColorTriple(colourViewsRGB(1, 1, 1));
        view->setColorTriple(colourViewsRGB(0.2f, 0.5f, 0.8f));
        // Only the second view is locked, and only after its three channels have received
        // different values, so the lock is not yet on when they are set.
        view->lockButton()->setChecked(i == 1);
    }
    return result;
}

QWidget* colourTTLSlidersPage()
{
    QWidget* result = kiColourGalleryPage(QSize(220, 130));
    auto* view = colourViewsPlaced<KITTLColorSliderView>(result, 10, QStringLiteral("tint 0.25, temperature -0.2, level 0.6"));
    // The limits are triples too, one component per slider: tint and temperature run from -0.5 to
    // 0.5, level from 0 to 1. The value 0.25, -0.2, 0.6 lies inside each range.
    view->setMinColorTriple(KUTTLTriple::tripleWithTint(-0.5f, -0.5f, 0));
    view->setMaxColorTriple(KUTTLTriple::tripleWithTint(0.5f, 0.5f, 1));
    view->setColorTriple(KUTTLTriple::tripleWithTint(0.25f, -0.2f, 0.6f));
    return result;
}

QWidget* colourTextViewPage()
{
    QWidget* result = kiColourGalleryPage(QSize(200, 124));
    auto* view = colourViewsPlaced<KIColorTextView>(result, 45, QStringLiteral("RGB (0.1, 0.25, 0.3)"));
    view->setMinColorTriple(colourViewsRGB(0, 0, 0));
    view->setMaxColorTriple(colourViewsRGB(1, 1, 1));
    view->setColorTriple(colourViewsRGB(0.1f, 0.25f, 0.3f));
    return result;
}

// One layout for the combo classes. Combo needs a constructor that takes the parent, as well as
// the label, range, default and value setters used here. The minimum and maximum apply equally to
// the three channels.
template <typename Combo>
QWidget* colourComboPage(const std::shared_ptr<KUTriple>& value, const QString& caption, float minimum, float maximum)
{
    QWidget* result = kiColourGalleryPage(QSize(232, 330));
    auto* combo = colourViewsPlaced<Combo>(result, 10, caption);
    combo->setLabel(QStringLiteral("Power"));
    combo->setMinColorTriple(colourViewsRGB(minimum, minimum, minimum));
    combo->setMaxColorTriple(colourViewsRGB(maximum, maximum, maximum));
    combo->setDefaultColorTriple(colourViewsRGB(1, 1, 1));
    // Set last, when the range and the default are already in place.
    combo->setColorTriple(value);
    return result;
}

QWidget* colourLinearComboPage()
{
    // The value is the middle of the range 0 to 1 in each channel.
    return colourComboPage<KIColorControlComboView>(colourViewsRGB(0.5f, 0.5f, 0.5f),
                                                    QStringLiteral("linear combo at (0.5, 0.5, 0.5)"), 0, 1);
}

QWidget* colourFlippedComboPage()
{
    // The range starts at 0.1 and not at 0, where a logarithm has no value.
    return colourComboPage<KILogarithmicFlippedColorControlComboView>(
        colourViewsRGB(2, 2, 2), QStringLiteral("log-flipped combo at (2, 2, 2)"), 0.1f, 4);
}

QWidget* colourTextComboPage()
{
    QWidget* result = kiColourGalleryPage(QSize(150, 180));
    auto* combo = colourViewsPlaced<KIColorTextComboView>(result, 13, QStringLiteral("(0.4, 0.5, 0.6)"));
    combo->setLabel(QStringLiteral("Slope"));
    combo->setMinColorTriple(colourViewsRGB(0, 0, 0));
    // The range reaches 4 here, so the values around 0.5 sit near its lower end.
    combo->setMaxColorTriple(colourViewsRGB(4, 4, 4));
    combo->setColorTriple(colourViewsRGB(0.4f, 0.5f, 0.6f));
    return result;
}

QWidget* colourBallRackPage()
{
    // The order of these names fixes the index used below: 0 is Offset, 1 is Power, 2 is Slope.
    // The arrays of limits and values must keep the same order.
    auto controller = std::make_shared<KIColorBallRackController>(
        QStringList{QStringLiteral("Offset"), QStringLiteral("Power"), QStringLiteral("Slope")});
    const float minimums[] = {-1, 0.1f, 0};
    const float maximums[] = {1, 4, 4};
    const std::shared_ptr<KUTriple> values[] = {colourViewsRGB(0.05f, 0, -0.05f), colourViewsRGB(1, 1.1f, 0.9f),
                                                colourViewsRGB(1.2f, 1, 1)};
    for (int i = 0; i < 3; ++i) {
        // The combo and the text view of one index get the same range and value. The casts to the
        // common base give the list a single element type. For index 1 both get 0.1 to 4 and the
        // value (1, 1.1, 0.9).
        for (KIColorControlView* view : {static_cast<KIColorControlView*>(controller->colorControlComboViews()[i]),
                                         static_cast<KIColorControlView*>(controller->colorTextViews()[i])}) {
            view->setMinColorTriple(colourViewsRGB(minimums[i], minimums[i], minimums[i]));
            view->setMaxColorTriple(colourViewsRGB(maximums[i], maximums[i], maximums[i]));
            view->setColorTriple(values[i]);
        }
    }
    QWidget* row = controller->colorBallRackView();
    // The page takes its size from the row, while the table below registers a fixed 1008 by 300;
    // the two need to agree.
    QWidget* result = kiColourGalleryPage(row->size());
    // The page becomes the row's parent, so the widget's lifetime follows the page while the
    // controller's follows the shared list.
    row->setParent(result);
    row->move(0, 0);
    // Keeps the controller alive after this function returns; the local reference ends here.
    colourViewsGalleryControllers().push_back(controller);
    return result;
}

QWidget* colourRackPanelsPage()
{
    QWidget* result = kiColourGalleryPage(QSize(600, 200));
    // The order matters: the names below and the cast of entry 1 rely on it.
    QWidget* backgrounds[] = {new KIRackPanelBackgroundView(result), new KIRackViewPanelBackgroundView(result),
                              new KIRackViewPanel(result), new KITarnwickRackViewPanelBackgroundView(result)};
    const QString names[] = {QStringLiteral("base"), QStringLiteral("grey, badge"), QStringLiteral("rack panel"),
                             QStringLiteral("themed")};
    for (int i = 0; i < 4; ++i) {
        // Panels start at 8, 156, 304 and 452; the last ends at 592, leaving the same margin of 8
        // on the right as on the left.
        backgrounds[i]->setGeometry(8 + i * 148, 24, 140, 170);
        backgrounds[i]->setToolTip(names[i] == QStringLiteral("grey, badge") ? QStringLiteral("Printer Lights")
                                                                             : QStringLiteral("Colour Balls"));
        kiColourGalleryCaption(result, names[i], 8 + i * 148, 4, 140);
    }
    // The cast is valid because entry 1 was created as this class. Only this panel is given a
    // colour.
    static_cast<KIRackViewPanelBackgroundView*>(backgrounds[1])->setColor(QColor(0xd9, 0x6a, 0x5b));
    return result;
}

// Makes a rack panel with the given identifier and colour, and stores the title as its view's tool
// tip. The caller holds the only reference returned and must pass it on or keep it.
KIRackPanelViewControllerRef colourGalleryPanel(const QString& identifier, const QString& title, const QColor& color)
{
    auto panel = std::make_shared<KIRackPanelViewController>(identifier);
    panel->setColor(color);
    panel->view()->setToolTip(title);
    return panel;
}

QWidget* colourRackPage()
{
    auto rack = std::make_shared<KIRackViewController>(3, true);
    rack->setHasSortControls(true);
    // The list order is the rack order, as the loop below adds panel i at index i.
    const QList<KIRackPanelViewControllerRef> panels{
        colourGalleryPanel(QStringLiteral("comBalls.rack"), QStringLiteral("Colour Balls"), QColor(0xd9, 0x6a, 0x5b)),
        colourGalleryPanel(QStringLiteral("comLight.rack"), QStringLiteral("Printer Lights"), QColor(0xe8, 0xc5, 0x4a)),
        colourGalleryPanel(QStringLiteral("comLuts.rack"), QStringLiteral("LUT"), QColor(0x6a, 0xb0, 0x6b))};
    for (int i = 0; i < 3; ++i)
        rack->addPanelViewController(panels[i], i);
    // The first arranged element stands for the top panel. It is made active before the views are
    // repositioned, so the layout is done with that state.
    rack->panelGroupController()->arrangedElements().first()->setActive(true);
    rack->repositionPanelViews();
    // Shown settled: every move and every tile's glide is cut short.
    for (const KIRackPanelViewControllerRef& panel : panels)
        if (const KPAnimation::Ref move = rack->animationForView(panel->view()))
            move->stop();
    for (const KIGroupElementRef& element : rack->panelGroupController()->arrangedElements())
        if (KIGroupElementSortView* tile = KIGroupSortSelectorController::sortViewForElement(*element))
            tile->layer()->removeAllAnimations();
    // Holds the rack for its view, which is returned as the page itself; there is no surrounding
    // gallery page here.
    colourViewsGalleryControllers().push_back(rack);
    return rack->view();
}

QWidget* colourRackSlotPage()
{
    auto slot = std::make_shared<KIRackSlotViewController>();
    const char* const titles[] = {"Colour Balls", "Printer Lights", "LUT"};
    const QColor colors[] = {QColor(0xd9, 0x6a, 0x5b), QColor(0xe8, 0xc5, 0x4a), QColor(0x6a, 0xb0, 0x6b)};
    for (int i = 0; i < 3; ++i) {
        const auto panel = colourGalleryPanel(QStringLiteral("com.slot.%1").arg(i), QString::fromLatin1(titles[i]), colors[i]);
        // Only the second panel, index 1, is disabled.
        panel->setEnabled(i != 1);
        slot->addPanelViewController(panel);
        // The panels are kept individually here, in addition to the slot that is stored at the
        // end.
        colourViewsGalleryControllers().push_back(panel);
    }
    slot->setShowPanelChooser(true);
    // There may be no slide running, so the reference is tested before it is stopped. This comes
    // after the last change to the slot, so that a slide begun by the calls above is cut short
    // too.
    if (const auto& slide = slot->slotTabView()->runningSlide())
        slide->stop();
    colourViewsGalleryControllers().push_back(slot);
    return slot->view();
}

QWidget* colourSquareControlPage()
{
    QWidget* result = kiColourGalleryPage(QSize(150, 184));
    auto* view = colourViewsPlaced<KIColorSquareControlView>(result, 10, QStringLiteral("(0.75, 0.25)"));
    // The two values are x and y, in the order of the caption.
    view->setCurrentValue(KUTuple::tupleWithXY(0.75f, 0.25f));
    return result;
}

} // namespace

void kiRegisterColourViewsGalleryPages(KPGallery& gallery)
{
    // One row for each page: name, size, description and builder. The size repeats what the
    // builder uses, so a change to one needs the other changed too. A new page needs only its
    // builder and a row.
    const struct
    {
        const char* name;
        QSize size;
        const char* state;
        // A plain function pointer is enough because the builders take no arguments; the combo
        // template is reached through two small functions that supply its arguments.
        QWidget* (*build)();
    } pages[] = {
        {"colour.ball", {220, 270}, "a colour ball at angle 120, radius 0.5, level 0.3", colourBallPage},
        {"colour.rgb-sliders", {430, 130}, "RGB sliders at (0.2, 0.5, 0.8), unlocked and locked", colourRGBSlidersPage},
        {"colour.ttl-sliders", {220, 130}, "tint, temperature and level sliders", colourTTLSlidersPage},
        {"colour.text-view", {200, 124}, "a text view with steppers at (0.1, 0.25, 0.3)", colourTextViewPage},
        {"colour.combo.linear",
         {232, 330},
         "a linear control combo at (0.5, 0.5, 0.5): the ball at the centre",
         colourLinearComboPage},
        {"colour.combo.log-flipped", {232, 330}, "a logarithmic-flipped combo at (2, 2, 2)", colourFlippedComboPage},
        {"colour.text-combo", {150, 180}, "a text combo on its RGB page", colourTextComboPage},
        {"colour.ball-rack",
         {1008, 300},
         "the row for Offset, Power and Slope: three combos, three text combos",
         colourBallRackPage},
        {"colour.rack-panels", {600, 200}, "the four panel backgrounds, one with a badge", colourRackPanelsPage},
        {"colour.rack", {480, 510}, "a rack of three slots with the sort strip, the top panel active", colourRackPage},
        {"colour.rack-slot",
         {480, 170},
         "a tabbed slot of three panels with the chooser shown, the second disabled",
         colourRackSlotPage},
        {"colour.square-control", {150, 184}, "a square control at (0.75, 0.25)", colourSquareControlPage},
    };
    // Pages are added in table order.
    for (const auto& page : pages)
        gallery.addPage({QString::fromLatin1(page.name), page.size, QString::fromLatin1(page.state), page.build});
}
