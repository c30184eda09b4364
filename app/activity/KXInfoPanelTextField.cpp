/*
 * Keeps a read-only line edit as tall as its text needs, counted in whole lines. Binding "value"
 * sets up a second observation beside the platform binding, and its callback calls sizeToFit();
 * after awakeFromNib(), resizes do so too. sizeToFit() estimates the lines from the text width,
 * fixes the height and lets a plain parent follow. Painting goes through the cell when one is set.
 */
#include "app/activity/KXInfoPanelTextField.h"

#include "app/activity/KXAutoResizingView.h"
#include "extensions/appkit/KUViewLayoutExtensions.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPTextFieldCell.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>
#include <limits>
#include <typeinfo>

KXInfoPanelTextField::KXInfoPanelTextField(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setFrame(false);
}

KXInfoPanelTextField::~KXInfoPanelTextField()
{
    stopObservingValue();
}

void KXInfoPanelTextField::awakeFromNib()
{
    mWatchesFrame = true;
}

void KXInfoPanelTextField::stopObservingValue()
{
    mValueObservation.reset();
    mObservedObject = nullptr;
    mObservedKeyPath.clear();
}

bool KXInfoPanelTextField::bind(const QString& binding, KPObject* object, const QString& keyPath,
                                const KPBindingOptions& options)
{
    if (binding != QLatin1String("value"))
        return KPBinding::bind(this, binding, object, keyPath, options);
    // Drops the previous observation before rebinding, so the old object can no longer trigger a
    // refit. Binding with a null object leaves the field unobserved.
    stopObservingValue();
    mObservedObject = object;
    mObservedKeyPath = keyPath;
    const bool bound = KPBinding::bind(this, binding, object, keyPath, options);
    if (object) {
        // The binding's own observer was registered first, so the text is new when this runs.
        mValueObservation =
            kpObserve(object, keyPath, 0, [this](const QString& changed, KPObject* changedObject, const KPKeyValueChange&) {
                if (changedObject == mObservedObject && changed == mObservedKeyPath)
                    sizeToFit();
            });
    }
    return bound;
}

void KXInfoPanelTextField::unbind(const QString& binding)
{
    if (binding == QLatin1String("value"))
        stopObservingValue();
    KPBinding::unbind(this, binding);
}

// Divides and rounds up: a text 250 wide in 100 available takes 3 lines. This is an estimate from
// the total width and does not look at word breaks.
int KXInfoPanelTextField::linesForTextWidth(double textWidth, double availableWidth)
{
    // The division would be infinite or undefined with nothing available.
    if (!(availableWidth > 0))
        return 1;
    const double lines = std::ceil(textWidth / availableWidth);
    // Written as a negation so that it catches NaN as well as the 0 that an empty text gives.
    if (!(lines >= 1))
        return 1;
    // The cap keeps the later height within int: 67108863 lines of 14 plus 3 is 939524085.
    if (lines > double(std::numeric_limits<int>::max() / 32))
        return std::numeric_limits<int>::max() / 32;
    return int(lines);
}

void KXInfoPanelTextField::sizeToFit()
{
    // Fixing the height sends a resize event back to this field, so the flag stops the fit from
    // re-entering itself.
    if (mFitting)
        return;
    mFitting = true;
    const QFontMetricsF metrics(KPFonts::systemFont(11));
    const double available = width() - kWidthPadding;
    const double textWidth = metrics.horizontalAdvance(stringValue());
    // Inverts heightForLines() and rounds up: height 45 gives (45 - 3) / 14 = 3 lines, while
    // height 20 counts as 2, so a one-line text there is brought back to 17.
    const int current = int(std::ceil((height() - kLinePadding) / kLineHeight));
    const int needed = linesForTextWidth(textWidth, available);
    if (current != needed) {
        // Fixed, so that a layout holding the field keeps the height too.
        setFixedHeight(int(heightForLines(needed)));
        QWidget* superview = parentWidget();
        // Compares the exact class, so a subclass of KXAutoResizingView would be sized like a
        // plain view. The restacking view itself is skipped because it reacts to the child's
        // resize.
        if (superview && typeid(*superview) != typeid(KXAutoResizingView))
            kuSizeToSubviews(superview, 2);
    }
    mFitting = false;
}

void KXInfoPanelTextField::setCell(std::unique_ptr<KPTextFieldCell> cell)
{
    mCell = std::move(cell);
    // The cell must use the line height the fit is computed with, or the drawn lines would not
    // match the field's height.
    if (mCell)
        mCell->setLineHeight(kLineHeight);
    update();
}

void KXInfoPanelTextField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    if (mWatchesFrame && !mFitting)
        sizeToFit();
}

void KXInfoPanelTextField::paintEvent(QPaintEvent* event)
{
    if (!mCell) {
        QLineEdit::paintEvent(event);
        return;
    }
    // A binding shows its placeholder as the line edit's placeholder text.
    mCell->setPlaceholderString(placeholderText());
    QPainter painter(this);
    mCell->drawWithFrame(painter, QRectF(rect()), text(), this);
}
