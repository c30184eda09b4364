/*
 * Lets a dragged grade be dropped on one of three cards: for the active clip, the selected clips
 * or the clips in the bin. The layout builds the cards and hands them to the controller, which
 * labels them and turns on drops once its view has loaded. A card ignores drags without grade
 * data, asks its delegate for an operation code when a drag enters and asks it again to take the
 * drop. The window controller sizes the panel to the player each time it is brought up. The push
 * functions swap the application's override cursor, and a card takes that cursor down when the
 * drag leaves.
 */
#include "shared/shell/KXPlaybackDragNDrop.h"

#include "platform/ui/KPFonts.h"
#include "platform/ui/KPLayouts.h"
#include "shared/shell/KXHUDArtwork.h"
#include "shared/shell/KXPlaybackView.h"

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>

namespace {

const QColor kKXDropHighlight = QColor::fromRgbF(0.992f, 0.682f, 0.137f, 1.0f);

// Only a KXPlaybackDragNDropController gets a view, because the finished cards must be handed to
// it; for another owner the answer is null.
const KPLayoutRegistration kKXDragNDropLayout("PlaybackDragNDrop", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXPlaybackDragNDropController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    view->resize(880, 330);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* clip = new KXPlaybackDragNDropTargetView;
    auto* selection = new KXPlaybackDragNDropTargetView;
    auto* all = new KXPlaybackDragNDropTargetView;
    // Adding a card to the layout makes it a child of the view, which then owns it; the order here
    // is the order on screen, left to right.
    for (QWidget* target : {clip, selection, all})
        layout->addWidget(target);
    controller->setTargetViews(clip, selection, all);
    return view;
});

// Null data counts as carrying no grades.
bool kxCarriesGrades(const QMimeData* data)
{
    return data && data->hasFormat(kxGradesDragMimeType());
}

} // namespace

KXPlaybackDragNDropTargetView::KXPlaybackDragNDropTargetView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void KXPlaybackDragNDropTargetView::setTitleAndImageName(const QString& title, const QString& imageName)
{
    mTitle = title;
    mImage = kxHUDArtwork(imageName);
    update();
}

void KXPlaybackDragNDropTargetView::setMouseInView(bool inView)
{
    mMouseInView = inView;
    update();
}

// The card lights up whatever the delegate says. No delegate and no answer both give 0, which
// means refused.
unsigned KXPlaybackDragNDropTargetView::draggingEntered(const QMimeData* data)
{
    setMouseInView(true);
    return mDelegate ? mDelegate->dragNDropTargetViewValidateDrop(*this, data).value_or(0) : 0;
}

void KXPlaybackDragNDropTargetView::draggingExited()
{
    // Takes down the cursor a push function put up; with no override cursor in place Qt does
    // nothing here.
    QGuiApplication::restoreOverrideCursor();
    setMouseInView(false);
}

void KXPlaybackDragNDropTargetView::draggingEnded()
{
    setMouseInView(false);
}

bool KXPlaybackDragNDropTargetView::performDragOperation(const QMimeData* data)
{
    return mDelegate ? mDelegate->dragNDropTargetViewAcceptDrop(*this, data).value_or(false) : false;
}

void KXPlaybackDragNDropTargetView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(4, 4, -4, -4); // room for the glow
    const QPainterPath outline = kxHUDCardOutline(bounds);
    if (mMouseInView) {
        // The glow: the highlight stroked wide and faint under the card.
        for (int width = 11; width > 2; width -= 3) {
            // The strokes are 11, 8 and 5 wide. Close to the outline all three overlap, which
            // makes the colour about 0.45 opaque (1 - 0.82³), and it thins outwards to a single
            // layer of 0.18.
            QColor glow = kKXDropHighlight;
            glow.setAlphaF(0.18f);
            painter.setPen(QPen(glow, width));
            painter.drawPath(outline);
        }
    }
    // The clip keeps fill, image and title inside the rounded outline. It is lifted before the
    // border is drawn, or the outer half of the 2.5 wide pen would be cut off.
    painter.save();
    painter.setClipPath(outline);
    painter.fillPath(outline, QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.9f));
    const double w = bounds.width(), h = bounds.height();
    if (!mImage.isNull()) {
        // Left 10, width w - 20, centred 30 below 55 % of the height (y down); aspect kept.
        QSizeF size = QSizeF(mImage.size()).scaled(QSizeF(w - 20, h * 0.35), Qt::KeepAspectRatio);
        // On a card 330 high the bounds are 322, so the image is at most 112.7 high and its centre
        // lies 207.1 below their top.
        const QPointF centre(bounds.x() + 10 + (w - 20) / 2, bounds.y() + h * 0.55 + 30);
        painter.drawPixmap(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), mImage, QRectF(mImage.rect()));
    }
    // Without the font the painter keeps the widget's own, and the title is still drawn.
    if (const auto font = KPFonts::fontNamed(QStringLiteral("Miso"), 36))
        painter.setFont(*font);
    painter.setPen(QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    // Left 20, width w - 25, centred 25 above 45 % of the height (y down).
    const double textCentre = h * 0.45 - 25;
    // The box reaches 30 % of the height either side of the text's centre, so a title of two lines
    // grows evenly up and down. With bounds 322 high the centre is at 119.9 and the box runs from
    // 23.3 to 216.5.
    const QRectF text(bounds.x() + 20, bounds.y() + textCentre - h * 0.3, w - 25, h * 0.6);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, mTitle);
    painter.restore();
    painter.setPen(QPen(mMouseInView ? kKXDropHighlight : QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.9f), 2.5));
    painter.drawPath(outline);
}

void KXPlaybackDragNDropTargetView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!kxCarriesGrades(event->mimeData())) {
        event->ignore();
        return;
    }
    const unsigned operation = draggingEntered(event->mimeData());
    event->setDropAction(kxDropActionForOperation(operation));
    // Accepted even when the operation is 0, so that Qt still sends this card the leave, which
    // clears the highlight and the cursor.
    event->accept();
}

void KXPlaybackDragNDropTargetView::dragLeaveEvent(QDragLeaveEvent*)
{
    draggingExited();
}

void KXPlaybackDragNDropTargetView::dropEvent(QDropEvent* event)
{
    // The delegate is asked afresh here; the code it gave on entering is not kept.
    if (performDragOperation(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
    // Qt sends no leave event after a drop, so the highlight has to be cleared here.
    draggingEnded();
}

KXPlaybackDragNDropController::KXPlaybackDragNDropController()
    : KXMainAbstractViewController(QStringLiteral("PlaybackDragNDrop"))
{
}

KXPlaybackDragNDropController::~KXPlaybackDragNDropController() = default;

// The cards are held by QPointer, so each of the three turns null by itself when the view that
// owns it is deleted.
void KXPlaybackDragNDropController::setTargetViews(KXPlaybackDragNDropTargetView* clip,
                                                   KXPlaybackDragNDropTargetView* selection,
                                                   KXPlaybackDragNDropTargetView* all)
{
    mClip = clip;
    mSelection = selection;
    mAll = all;
}

void KXPlaybackDragNDropController::viewDidLoad()
{
    if (mSelection)
        mSelection->setTitleAndImageName(QStringLiteral("Apply to \nselected Clips"),
                                         QStringLiteral("drop_grade_selected.png"));
    if (mAll)
        mAll->setTitleAndImageName(QStringLiteral("Apply to \nall Clips in Bin"), QStringLiteral("drop_grade_all.png"));
    if (mClip)
        mClip->setTitleAndImageName(QStringLiteral("Apply to \nactive Clip"), QStringLiteral("drop_grade_active.png"));
    if (QWidget* own = view())
        own->setAcceptDrops(true);
    // Qt sends drag events only to widgets that accept drops, so a card takes part in a drag from
    // here on.
    for (KXPlaybackDragNDropTargetView* target : {mAll.data(), mClip.data(), mSelection.data()})
        if (target)
            target->setAcceptDrops(true);
}

void KXPlaybackDragNDropHUDWindowController::orderFrontPlaybackViewHUD()
{
    // Placed before it is shown, so that it comes up at the player's present size.
    setInitialPosition();
    KXHUDWindowController::orderFrontPlaybackViewHUD();
}

void KXPlaybackDragNDropHUDWindowController::setInitialPosition()
{
    rehostPanel();
    KXHUDWindow* panel = playbackViewHUD();
    if (!panel || !parentView())
        return;
    const QRectF host = parentRectInHost();
    const double height = host.height() * 0.66;
    // For a player of 1000 x 600 at (0, 0) the height is 396 and the top 300 - 198 = 102, giving a
    // frame of 980 x 396 at (10, 102).
    const QRectF frame(host.x() + 10, host.y() + host.height() * 0.5 - height * 0.5, host.width() - 20, height);
    panel->setGeometry(frame.toRect());
}

namespace KXCustomCursor {

// The arrow's tip is at (0, 0), which is also the hot spot. The badge is drawn at its own size
// from (3, 3), so whatever goes beyond 29 pixels either way falls outside the 32 x 32 image.
QCursor dragCursorWithDragIcon(const QPixmap& icon)
{
    QPixmap image(32, 32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Our drag arrow, then the badge over it.
    QPainterPath arrow;
    arrow.moveTo(0, 0);
    arrow.lineTo(0, 17);
    arrow.lineTo(4, 13);
    arrow.lineTo(7, 20);
    arrow.lineTo(10, 19);
    arrow.lineTo(7, 12);
    arrow.lineTo(12, 12);
    arrow.closeSubpath();
    painter.fillPath(arrow, Qt::black);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawPath(arrow);
    painter.drawPixmap(3, 3, icon);
    // The painter has to be finished with the pixmap before the cursor takes it.
    painter.end();
    return QCursor(image, 0, 0);
}

const QCursor& dragGradeCursor()
{
    // Made on the first call and not at program start, because a QPixmap needs the running
    // QGuiApplication.
    static const QCursor cursor = dragCursorWithDragIcon(kxHUDArtwork(QStringLiteral("drag_colorball.png")));
    return cursor;
}

const QCursor& dragForbiddenCursor()
{
    static const QCursor cursor = dragCursorWithDragIcon(kxHUDArtwork(QStringLiteral("drag_forbidden.png")));
    return cursor;
}

} // namespace KXCustomCursor

// Restoring before setting keeps repeated pushes from piling up: after a move push and then this
// one, a single override cursor is left, and the one restore in draggingExited brings the normal
// cursor back. The other push functions follow the same order.
unsigned KXDragOperationNone::push()
{
    QGuiApplication::restoreOverrideCursor();
    QGuiApplication::setOverrideCursor(KXCustomCursor::dragForbiddenCursor());
    return kKXDragOperationNone;
}

unsigned KXDragOperationMoveGrade::push()
{
    QGuiApplication::restoreOverrideCursor();
    QGuiApplication::setOverrideCursor(KXCustomCursor::dragGradeCursor());
    return kKXDragOperationMove;
}

unsigned KXDragOperationCopy::push()
{
    QGuiApplication::restoreOverrideCursor();
    QGuiApplication::setOverrideCursor(QCursor(Qt::DragCopyCursor));
    return kKXDragOperationCopy;
}
