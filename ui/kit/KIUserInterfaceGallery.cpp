/*
 * Builds the sample pages of the kit's gallery, each a widget of fixed layout whose controls are
 * put into chosen states by code. The page functions return a new widget without a parent, which
 * the caller takes over; the controls on it are its children and go with it. Registration hands
 * the gallery the functions themselves, with an identifier, a size and a description, so no page
 * is built at that point. The text field page depends on the colour provider registered here,
 * whose identifiers begin with the names the fields are given.
 */
#include "ui/kit/KIUserInterfaceGallery.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPGallery.h"
#include "ui/kit/KIButton.h"
#include "ui/kit/KIColorizedTextFields.h"
#include "ui/kit/KIColorizer.h"
#include "ui/kit/KIArtworkImage.h"
#include "ui/kit/KIGlowButton.h"
#include "ui/kit/KIHUDButton.h"
#include "ui/kit/KIPanesAndGroupsGallery.h"
#include "ui/kit/KIPopUpButton.h"
#include "ui/kit/KISlider.h"
#include "ui/kit/KITablesAndControlsGallery.h"
#include "ui/kit/KITickMarkSlider.h"

#include <QLabel>
#include <QPainter>

// The gallery's theme: colours of its own identifiers only, so that it changes nothing else.
class KIGalleryColorProvider : public KIColorProvider
{
    KP_OBJECT(KIGalleryColorProvider)

public:
    // The text fields page passes only the leading part of these keys, "kit.gallery.field" or
    // "kit.gallery.simple", so a renamed key must be changed there too.
    QVariantMap colorIdentifierMap() const override
    {
        return {{QStringLiteral("kit.gallery.field.background"), QColor(0x1e, 0x1e, 0x1e)},
                {QStringLiteral("kit.gallery.field.text"), QColor(0xe8, 0xc5, 0x4a)},
                {QStringLiteral("kit.gallery.field.shadowColor"), QColor(0, 0, 0)},
                {QStringLiteral("kit.gallery.simple.general.text"), QColor(0x7f, 0xc8, 0xff)}};
    }
};
KP_REGISTER_CLASS(KIGalleryColorProvider, KIColorProvider);

namespace {

// The page has no parent, so whoever calls the page function owns it. Controls added to it inherit
// the light WindowText colour, which suits captions on the dark ground.
QWidget* darkPage(const QSize& size)
{
    auto* page = new QWidget;
    page->resize(size);
    // A plain QWidget inside another widget paints no background of its own without this, and the
    // Window colour set below would not show.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    palette.setColor(QPalette::WindowText, QColor(0xd8, 0xd8, 0xd8));
    // palette() gave a copy, so the changed colours take effect only when it is set back.
    page->setPalette(palette);
    return page;
}

// The page owns the label as its child; the pointer returned is for further changes and may be
// ignored.
QLabel* caption(QWidget* page, const QString& text, int x, int y, int width = 100)
{
    auto* label = new QLabel(text, page);
    label->setGeometry(x, y, width, 16);
    return label;
}

// Three buttons 100 wide with gaps and margins of 15: the last starts at 245 and ends at 345,
// which leaves 15 of the page's 360.
QWidget* hudButtonsPage()
{
    QWidget* page = darkPage(QSize(360, 70));
    auto* normal = new KIHUDButton(QStringLiteral("Normal"), page);
    normal->setGeometry(15, 20, 100, 22);
    // The look comes from the cell, which is handed over to the button at construction; the other
    // two buttons name no cell.
    auto* brighter = new KIHUDButton(QStringLiteral("Brighter"), page, std::make_unique<KIBrighterHUDButtonCell>());
    brighter->setGeometry(130, 20, 100, 22);
    auto* standard = new KIHUDButton(QStringLiteral("Default"), page);
    standard->setDefault(true);
    standard->setGeometry(245, 20, 100, 22);
    return page;
}

// The tick-mark slider's background drawn nine-part at three sizes.
class NinePartPage : public QWidget
{
public:
    // The page sets no size for itself. Its rectangles reach x 340 and y 105, inside the 360 by
    // 120 it is registered with, so a larger sample needs a larger registered size.
    NinePartPage() : mArtwork(KIArtwork::artworkWithName<KITickMarkSliderArtwork>(QStringLiteral("tickMarkSlider"))) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xe6, 0xe6, 0xe6));
        // One set of insets, read from the artwork under the background's key, serves all three
        // rectangles, from 24 by 24 up to 170 by 90.
        const KIEdgeInsets insets = kiInsetsForKey(mArtwork->insetsDictionary(), kBackground);
        for (const QRectF& rect : {QRectF(15, 15, 24, 24), QRectF(60, 15, 90, 40), QRectF(170, 15, 170, 90)})
            KIArtworkImage::drawNinePartImage(&painter, mArtwork->background, rect, insets,
                                              QPainter::CompositionMode_SourceOver, 1.0);
    }

private:
    std::unique_ptr<KITickMarkSliderArtwork> mArtwork;
};

QWidget* ninePartPage()
{
    return new NinePartPage;
}

QWidget* glowButtonPage()
{
    QWidget* page = darkPage(QSize(460, 60));
    struct State
    {
        const char* title;
        bool selected, down, enabled;
    };
    // The flags are selected, down and enabled, in that order. The last button is selected as well
    // as disabled, to show both at once.
    const State states[] = {{"Off", false, false, true},
                            {"Selected", true, false, true},
                            {"Highlighted", false, true, true},
                            {"Disabled", true, false, false}};
    int x = 10;
    for (const State& state : states) {
        auto* button = new KIGlowButton(page);
        button->setText(QString::fromLatin1(state.title));
        button->setSelected(state.selected);
        button->setDown(state.down);
        button->setEnabled(state.enabled);
        button->setGeometry(x, 21, 105, 18);
        // 105 for the button and 7 for the gap: the four start at 10, 122, 234 and 346, and the
        // last ends at 451 of 460.
        x += 112;
    }
    return page;
}

// The first button overrides the gradient and border colours of its cell, the second only turns
// the triangle off, so its colours are the cell's defaults.
QWidget* popUpPage()
{
    QWidget* page = darkPage(QSize(300, 60));
    const QStringList items{QStringLiteral("ProRes 422 HQ"), QStringLiteral("DNxHR HQX")};
    auto* withTriangles = new KIPopUpButton(page);
    withTriangles->addItems(items);
    withTriangles->cell().backgroundStartingColor = QColor(0x55, 0x55, 0x55);
    withTriangles->cell().backgroundEndingColor = QColor(0x3a, 0x3a, 0x3a);
    withTriangles->cell().borderColor = QColor(0x15, 0x15, 0x15);
    withTriangles->setGeometry(10, 19, 135, 22);
    auto* without = new KIPopUpButton(page);
    without->addItems(items);
    without->cell().showsTriangle = false;
    without->setGeometry(155, 19, 135, 22);
    return page;
}

QWidget* sliderTicksPage()
{
    QWidget* page = darkPage(QSize(240, 90));
    for (int row = 0; row < 2; ++row) {
        auto* slider = new KISlider(page);
        slider->setRange(0, 100);
        // Five evenly spaced ticks over 0 to 100 are 25 apart, so 50 and 25 each fall on a tick
        // and show how the knob lines up with it.
        slider->setValue(row == 0 ? 50 : 25);
        slider->setGeometry(10, 12 + row * 40, 160, 22);
        slider->setNumberOfTickMarks(5);
        // Called by hand because the slider is created in code and not loaded from a nib; range,
        // value and tick count are set by then.
        slider->awakeFromNib();
        slider->setEnabled(row == 0);
        caption(page, row == 0 ? QStringLiteral("centred") : QStringLiteral("disabled"), 180, 15 + row * 40, 60);
    }
    return page;
}

class GalleryTitles : public KITickMarkSliderDelegate
{
public:
    // An index past the fifth title gives an empty string, since QStringList::value returns a
    // default for it. That still counts as an answer, unlike none.
    std::optional<QString> titleForTickMarkAtIndex(quint64 index) override
    {
        static const QStringList titles{QStringLiteral("1/8"), QStringLiteral("1/4"), QStringLiteral("1/2"),
                                        QStringLiteral("Full"), QStringLiteral("2x")};
        return titles.value(qsizetype(index));
    }
};

// The delegate lives as long as the page.
class TickMarkSliderPage : public QWidget
{
public:
    TickMarkSliderPage()
    {
        resize(340, 130);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(0xee, 0xee, 0xee));
        setPalette(palette);
        for (int row = 0; row < 2; ++row) {
            auto* slider = new KITickMarkSlider(this);
            slider->setGeometry(10, 8 + row * 66, 320, 50);
            slider->setDelegate(&mTitles);
            // The upper slider has its titles below (1) and the lower one above (0).
            slider->setTickMarkTitlePosition(row == 0 ? 1 : 0);
            // The count comes before the value because setValue clamps to the last tick. A slider
            // starts with four ticks, so a value of 4 set first would end at 3; the 2 used here
            // fits either way.
            slider->setNumberOfTickMarks(5);
            slider->setValue(2);
            // Shown at rest: the glide to the value is cut short.
            slider->thumbLayer()->removeAllAnimations();
        }
    }

private:
    GalleryTitles mTitles;
};

QWidget* tickMarkSliderPage()
{
    return new TickMarkSliderPage;
}

// Shows two ways to colour text: the three fields take theirs through a colour identifier, while
// the button at the bottom is given its colour directly.
QWidget* textFieldsPage()
{
    QWidget* page = darkPage(QSize(360, 130));
    auto* embossed = new KIColorizedTextField(page);
    embossed->setCell(std::make_unique<KIColorizedTextFieldCell>());
    embossed->setStringValue(QStringLiteral("A001C003_230416_R2EF"));
    embossed->setColorIdentifier(QStringLiteral("kit.gallery.field"));
    embossed->setGeometry(10, 12, 220, 22);
    caption(page, QStringLiteral("embossed cell"), 240, 15);
    auto* filled = new KIColorizedTextField(page);
    filled->setDrawsBackground(true);
    filled->setColorIdentifier(QStringLiteral("kit.gallery.field"));
    filled->setStringValue(QStringLiteral("Day 12 – Unit B"));
    filled->setGeometry(10, 44, 220, 22);
    caption(page, QStringLiteral("filled field"), 240, 47);
    auto* simple = new KIColorizedSimpleTextField(page);
    simple->setColorIdentifier(QStringLiteral("kit.gallery.simple"));
    // Nothing here is loaded from a nib, so this is called by hand, once the identifier is set.
    simple->awakeFromNib();
    simple->setText(QStringLiteral("general text colour"));
    simple->setGeometry(10, 76, 220, 22);
    caption(page, QStringLiteral("simple field"), 240, 79);
    auto* button = new KIColoredTextButton(page);
    button->setTitle(QStringLiteral("Coloured title"));
    button->setTextColor(KPColor::calibratedRGB(0.85f, 0.3f, 0.25f, 1));
    button->setGeometry(10, 104, 140, 22);
    return page;
}

QWidget* buttonStatesPage()
{
    QWidget* page = darkPage(QSize(420, 60));
    struct State
    {
        const char* title;
        qint64 state;
        bool enabled;
    };
    // The states are 1 for on, 0 for off and -1 for mixed. The last button is on and disabled
    // together.
    const State states[] = {{"On", 1, true}, {"Off", 0, true}, {"Mixed", -1, true}, {"Disabled", 1, false}};
    int x = 10;
    for (const State& state : states) {
        auto* button = new KIButton(page);
        KPTextAttributes attributes;
        attributes.foregroundColor = KPColor::calibratedRGB(1, 1, 1, 1);
        button->setAttributedTitle(KPAttributedString(QString::fromLatin1(state.title), attributes));
        // Set ahead of the state, since -1 is meant for a button that allows the mixed state.
        button->setAllowsMixedState(true);
        button->setState(state.state);
        button->setEnabled(state.enabled);
        button->awakeFromNib();
        button->setGeometry(x, 19, 95, 22);
        // 95 for the button and 7 for the gap, so the fourth starts at 316 and ends at 411 of 420.
        x += 102;
    }
    return page;
}

} // namespace

// The sizes repeat those the page functions lay themselves out for, so a page that grows must be
// changed in both places. The tables and panes pages are added last, through their own functions.
void kiRegisterUserInterfaceGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("kit.theme.text-fields"), QSize(360, 130),
                     QStringLiteral("themed text fields in a gallery provider's colours, and a coloured-text button"),
                     textFieldsPage});
    gallery.addPage({QStringLiteral("kit.button.states"), QSize(420, 60),
                     QStringLiteral("artwork buttons on, off, mixed and disabled"), buttonStatesPage});
    gallery.addPage({QStringLiteral("kit.button-drawer.hud"), QSize(360, 70),
                     QStringLiteral("HUD buttons: normal, brighter and the default button"), hudButtonsPage});
    gallery.addPage({QStringLiteral("kit.artwork.nine-part"), QSize(360, 120),
                     QStringLiteral("the tick-mark slider's background drawn nine-part at three sizes"), ninePartPage});
    gallery.addPage({QStringLiteral("kit.glow-button"), QSize(460, 60),
                     QStringLiteral("glow buttons: off, selected, highlighted, disabled and selected"), glowButtonPage});
    gallery.addPage({QStringLiteral("kit.popup-cell"), QSize(300, 60),
                     QStringLiteral("pop-up cells with a bezel and triangles, and without triangles"), popUpPage});
    gallery.addPage({QStringLiteral("kit.slider.ticks"), QSize(240, 90),
                     QStringLiteral("artwork sliders with five tick marks centred on the bar; enabled and disabled"),
                     sliderTicksPage});
    gallery.addPage({QStringLiteral("kit.tick-mark-slider.titles"), QSize(340, 130),
                     QStringLiteral("tick-mark sliders of five ticks at value 2, titles below and above"), tickMarkSliderPage});
    kiRegisterTablesAndControlsGalleryPages(gallery);
    kiRegisterPanesAndGroupsGalleryPages(gallery);
}
