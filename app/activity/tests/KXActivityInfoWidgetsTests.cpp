// The info-panel widgets: line fitting of the bound text field, restacking, the separator's
// redraws, the destination paths' status light and the destination tables' geometry.

#include "app/activity/KXActivityDestinationTable.h"
#include "app/activity/KXActivityInfoSeparatorView.h"
#include "app/activity/KXAutoResizingView.h"
#include "app/activity/KXDestinationPathDisplay.h"
#include "app/activity/KXInfoPanelTextField.h"
#include "model/KXDestinationPath.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPValue.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPIsNotNilValueTransformer.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Tests derive field widths from the measured text instead of fixed numbers, so the expected line
// counts hold whatever font the machine supplies. The font here must match the one the field
// measures with, or the one-point boundary checks drift.
double kxInfoTextWidth(const QString& text)
{
    return QFontMetricsF(KPFonts::systemFont(11)).horizontalAdvance(text);
}

// Counts the paint events of a widget.
class KXPaintCounter : public QObject
{
public:
    // Counting starts at installation, so paints already delivered are not included. The counter
    // must not outlive its use of the widget's events; declared after the widget, it is destroyed
    // first and Qt drops the filter.
    explicit KXPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the widget still paints normally while being
        // counted.
        return false;
    }
};

// A bound field in a shown window, its value in a dictionary.
struct KXInfoPanelTextFieldTest : public ::testing::Test
{
    KXInfoPanelTextFieldTest()
    {
        window.resize(400, 300);
        // Qt sends resize events at once only to visible widgets and defers them for hidden ones.
        // The tests read the height directly after a resize, so the window has to be shown first.
        window.show();
    }
    KXInfoPanelTextField* makeField(QWidget* parent, double width, const std::shared_ptr<KPMutableDictionary>& model)
    {
        auto* field = new KXInfoPanelTextField(parent);
        field->setGeometry(0, 0, int(width), 17);
        // A child added to a window that is already visible stays hidden until it is shown itself.
        field->show();
        // No nib is loaded here, so the wake-up call is made by hand, before the binding.
        field->awakeFromNib();
        field->bind(QStringLiteral("value"), model.get(), QStringLiteral("text"));
        return field;
    }
    QWidget window;
    std::shared_ptr<KPMutableDictionary> model = std::make_shared<KPMutableDictionary>();
};

} // namespace

// The count is the text width divided by the room, rounded up and never below one: 100 in 100 is
// 1, 101 in 100 is 2, 250 in 100 is 3.
TEST(KXInfoPanelTextFieldLines, CountsLinesAndTreatsNoRoomAsOneLine)
{
    struct Case
    {
        double text, available;
        int lines;
    };
    for (const Case& c : {Case{0, 100, 1}, Case{100, 100, 1}, Case{101, 100, 2}, Case{250, 100, 3},
                          // Nothing or less than nothing available: one line, never a division.
                          Case{120, 0, 1}, Case{120, -6, 1}, Case{0, 0, 1}})
        EXPECT_EQ(KXInfoPanelTextField::linesForTextWidth(c.text, c.available), c.lines) << c.text << " in " << c.available;
    // The destination rows take the column less 10: columns of 0 and 5 points leave nothing.
    for (double column : {0.0, 5.0, 10.0})
        EXPECT_EQ(KXDestinationTableGeometry::linesForTextWidth(300, column), 1) << column;
    // A column of 110 less 10 leaves 100, and 300 / 100 gives exactly 3 lines.
    EXPECT_EQ(KXDestinationTableGeometry::linesForTextWidth(300, 110), 3);
    // The first line takes 17 points and each further one 14, so three lines are 17 + 2 * 14 = 45
    // and two are 31.
    EXPECT_EQ(KXInfoPanelTextField::heightForLines(1), 17);
    EXPECT_EQ(KXInfoPanelTextField::heightForLines(3), 45);
}

TEST_F(KXInfoPanelTextFieldTest, FitsWholeLinesToTheBoundValue)
{
    const QString text = QStringLiteral("A001_C002_0815XY.mov on Shuttle A");
    // Rounding up makes the width a whole number, so the int conversions below lose nothing and
    // the text fits its room exactly or with less than a point to spare.
    const double width = std::ceil(kxInfoTextWidth(text));
    auto* field = makeField(&window, width + KXInfoPanelTextField::kWidthPadding, model);
    EXPECT_EQ(field->height(), 17) << "binding does not refit by itself";

    model->setObjectForKey(QString(), QStringLiteral("text"));
    EXPECT_EQ(field->height(), 17) << "an empty value is one line";
    model->setObjectForKey(text, QStringLiteral("text"));
    EXPECT_EQ(field->text(), text);
    EXPECT_EQ(field->height(), 17) << "a text as wide as the room left stays on one line";

    // A rounded-up width less 1 is always smaller than the real text width, so this must wrap
    // whatever the font.
    field->resize(int(width + KXInfoPanelTextField::kWidthPadding - 1), field->height());
    EXPECT_EQ(field->height(), 31) << "one point less room: two lines";
    // A third of the width, rounded up, holds the text in three lines but not in two.
    field->resize(int(std::ceil(width / 3) + KXInfoPanelTextField::kWidthPadding), field->height());
    EXPECT_EQ(field->height(), 45);

    // Zero and tiny widths count as one line, not as an endless or negative height.
    for (int narrow : {11, 5, 0}) {
        field->resize(narrow, field->height());
        EXPECT_EQ(field->height(), 17) << narrow;
    }
}

TEST_F(KXInfoPanelTextFieldTest, WideningInsideAnAutoResizingViewMovesTheViewsBelowUp)
{
    auto* stack = new KXAutoResizingView(&window);
    stack->setGeometry(0, 0, 300, 200);
    stack->show();
    const QString text = QStringLiteral("/Volumes/Shuttle A/Project/Day 01/A001/A001_C002.mov");
    auto* field = new KXInfoPanelTextField;
    // Half the text width plus 11 for the padding gives room for exactly two lines.
    field->setGeometry(4, 0, int(std::ceil(kxInfoTextWidth(text) / 2) + 11), 17);
    stack->addSubview(field);
    auto* below = new QWidget;
    below->setGeometry(20, 0, 100, 30);
    stack->addSubview(below);
    field->awakeFromNib();
    field->bind(QStringLiteral("value"), model.get(), QStringLiteral("text"));
    model->setObjectForKey(text, QStringLiteral("text"));
    // The positions below depend on this height, so the test stops here if the field did not grow.
    ASSERT_EQ(field->height(), 31);
    EXPECT_EQ(below->y(), 31) << "stacked under the two-line field";
    EXPECT_EQ(below->x(), 20) << "the other coordinate is kept";
    EXPECT_EQ(field->x(), 4);

    field->resize(int(std::ceil(kxInfoTextWidth(text)) + 11), field->height());
    EXPECT_EQ(field->height(), 17);
    EXPECT_EQ(below->y(), 17) << "the view below moved up";
    // Unlike the plain parent in the next test, this container restacks its subviews but keeps its
    // own height.
    EXPECT_EQ(stack->height(), 200) << "the container is not fitted by the field";
}

TEST_F(KXInfoPanelTextFieldTest, InsideAPlainViewTheParentFitsItsHeight)
{
    auto* plain = new QWidget(&window);
    plain->setGeometry(0, 0, 300, 120);
    plain->show();
    const QString text = QStringLiteral("Read error on /Volumes/A001/Clip/A001_C001.mov at block 17");
    auto* field = makeField(plain, std::ceil(kxInfoTextWidth(text) / 2) + 11, model);
    model->setObjectForKey(text, QStringLiteral("text"));
    EXPECT_EQ(field->height(), 31);
    // The parent shrinks from 120 to the 31 points of its only subview.
    EXPECT_EQ(plain->height(), 31) << "the plain view fits its height to its subviews";
}

TEST_F(KXInfoPanelTextFieldTest, RebindingStopsRefittingOnTheFirstObject)
{
    auto other = std::make_shared<KPMutableDictionary>();
    const QString longText = QStringLiteral("a text long enough to need three lines in a narrow field");
    // A third of the text's width makes a refit visible: 17 becomes 45 only if the change is
    // heard.
    auto* field = makeField(&window, std::ceil(kxInfoTextWidth(longText) / 3) + 11, model);
    EXPECT_EQ(field->observedObject(), model.get());
    // Binding the same name again replaces the observed object without an unbind in between.
    field->bind(QStringLiteral("value"), other.get(), QStringLiteral("text"));
    EXPECT_EQ(field->observedObject(), other.get());
    model->setObjectForKey(longText, QStringLiteral("text"));
    EXPECT_EQ(field->height(), 17) << "a change of the first object no longer refits";
    other->setObjectForKey(longText, QStringLiteral("text"));
    EXPECT_EQ(field->height(), 45);
    field->unbind(QStringLiteral("value"));
    EXPECT_EQ(field->observedObject(), nullptr);
    EXPECT_TRUE(field->observedKeyPath().isEmpty());
}

TEST(KXActivityInfoSeparator, TheSameTitleAgainDoesNotRedraw)
{
    KXActivityInfoSeparatorView separator;
    separator.resize(300, 24);
    separator.show();
    // Flushes the paints caused by showing the widget, so that the counter sees only those caused
    // by the title.
    QApplication::processEvents();
    KXPaintCounter counter(&separator);
    separator.setTitle(QStringLiteral("General"));
    QApplication::processEvents();
    const int afterFirst = counter.paints;
    // The platform may split or repeat a repaint, so only a minimum is checked; the second call is
    // then compared with the count reached.
    EXPECT_GE(afterFirst, 1);
    separator.setTitle(QStringLiteral("General"));
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, afterFirst);
    EXPECT_EQ(separator.title(), QStringLiteral("General"));
}

TEST(KXIsNotNilValueTransformer, AnswersWhetherThereIsAValue)
{
    const auto transformer = KPValueTransformer::valueTransformerForName(QStringLiteral("NSIsNotNil"));
    ASSERT_TRUE(transformer);
    // Three forms of nothing must all answer false: an invalid variant, the null object value and
    // a variant holding an empty object reference.
    EXPECT_FALSE(transformer->transformedValue(QVariant()).toBool());
    EXPECT_FALSE(transformer->transformedValue(kpNull()).toBool());
    EXPECT_FALSE(transformer->transformedValue(QVariant::fromValue(KPObjectRef())).toBool());
    EXPECT_TRUE(transformer->transformedValue(kpObjectValue(std::make_shared<KPMutableDictionary>())).toBool());
    // The text arrives as a valid variant holding a string, so emptiness of the content must not
    // be mistaken for absence.
    EXPECT_TRUE(transformer->transformedValue(QString()).toBool()) << "an empty text is a value";
}

TEST(KXDestinationPathStatusImage, FollowsTheVolumeAndTheFolder)
{
    KXLibraryFixture library;
    QTemporaryDir mounts;
    // Offline: nothing is mounted at the volume's path yet.
    const QString mount = mounts.filePath(QStringLiteral("Shuttle A"));
    auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
    volume->setMountPath(mount);
    volume->setIsOffline(true);
    auto present = library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
    present->setVolumeInfo(volume);
    present->setRelativePath(QStringLiteral("Present"));
    auto missing = library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
    missing->setVolumeInfo(volume);
    missing->setRelativePath(QStringLiteral("Gone"));
    // Neither folder exists yet, but the offline state wins over the missing folder, so both show
    // off and not a warning.
    EXPECT_EQ(KXDestinationPathDisplay::statusImageName(present), QStringLiteral("mount_led_off"));
    EXPECT_EQ(KXDestinationPathDisplay::statusImageName(missing), QStringLiteral("mount_led_off"));

    int heard = 0;
    // The callback captures the counter by reference; the observation is declared after it and so
    // is destroyed before it.
    KPKeyValueObservation observation = kpObserve(present.get(), QStringLiteral("statusImage"), 0,
                                                  [&](const QString&, KPObject*, const KPKeyValueChange&) { ++heard; });
    // Creates the mount folder along with the one inside it, before the volume goes online. The
    // other path's folder is never created, which is what separates on from warn below.
    ASSERT_TRUE(QDir(mount).mkpath(QStringLiteral("Present")));
    volume->setIsOffline(false);
    // Only the volume is changed, so the notification has to travel from it to the path's derived
    // key. The number of notifications is left open.
    EXPECT_GE(heard, 1) << "an observer of statusImage hears the volume go online";
    EXPECT_EQ(KXDestinationPathDisplay::statusImageName(present), QStringLiteral("mount_led_on"));
    EXPECT_EQ(KXDestinationPathDisplay::statusImageName(missing), QStringLiteral("mount_led_warn"));
    EXPECT_FALSE(present->valueForKey(QStringLiteral("statusImage")).value<QIcon>().isNull());
}

// The height is the sum of each row plus its spacing, raised to at least 28, plus 20. The minimum
// applies to the sum and not to each row: {17, 34} gives 19 + 36 + 20 = 75, where a minimum per
// row would give 84.
TEST(KXDestinationTableGeometry, BoxHoldsEveryRow)
{
    // With no rows the sum is 0, so the minimum alone counts: 28 + 20 = 48.
    EXPECT_EQ(KXDestinationTableGeometry::boxHeight({}, 2), 48);
    EXPECT_EQ(KXDestinationTableGeometry::boxHeight({17}, 2), 48) << "max(17 + 2, 28) + 20";
    EXPECT_EQ(KXDestinationTableGeometry::boxHeight({34}, 2), 56);
    EXPECT_EQ(KXDestinationTableGeometry::boxHeight({17, 34}, 2), 75);
}
