#pragma once

#include "platform/ui/KPTokenField.h"
#include "wildcards/ui/KXTokenAttachmentCell.h"

#include <memory>

// The token field's cell: it hands out a KXTokenAttachmentCell for every token and draws the
// field's tokens with it.
class KXTokenFieldCell : public KPTokenPainter
{
public:
    QFont font() const { return mFont; }
    void setFont(const QFont& font) { mFont = font; }

    // A new attachment cell with the proposed cell's text, the represented object, this cell's
    // font and black text.
    std::unique_ptr<KXTokenAttachmentCell> setUpTokenAttachmentCell(const KXTokenAttachmentCell& proposed,
                                                                    const QVariant& representedObject) const;

    void drawToken(QPainter& painter, const QRectF& frame, const QString& title, bool selected, bool hasMenu, double scale,
                   QWidget* view) override;

private:
    QFont mFont;
};
