/*
 * Turns a title and a few drawing settings into a fresh attachment cell for each draw and lets
 * that cell paint itself.
 */
#include "wildcards/ui/KXTokenFieldCell.h"

#include <QWidget>

std::unique_ptr<KXTokenAttachmentCell> KXTokenFieldCell::setUpTokenAttachmentCell(const KXTokenAttachmentCell& proposed,
                                                                                  const QVariant& representedObject) const
{
    // Only the text is taken over from the proposed cell, so highlight and scale must be set on
    // the result.
    auto cell = std::make_unique<KXTokenAttachmentCell>();
    cell->setStringValue(proposed.stringValue());
    cell->setRepresentedObject(representedObject);
    cell->setFont(mFont);
    cell->setTextColor(Qt::black);
    return cell;
}

void KXTokenFieldCell::drawToken(QPainter& painter, const QRectF& frame, const QString& title, bool selected, bool hasMenu,
                                 double scale, QWidget* view)
{
    KXTokenAttachmentCell proposed;
    proposed.setStringValue(title);
    std::unique_ptr<KXTokenAttachmentCell> cell = setUpTokenAttachmentCell(proposed, QVariant());
    // A given widget's font wins; without a widget the font from setFont() stays in force.
    if (view)
        cell->setFont(view->font());
    cell->setHighlighted(selected);
    cell->setScale(scale);
    cell->drawWithFrame(painter, frame, hasMenu, view);
}
