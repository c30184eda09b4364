/*
 * Checks the geometry and image choice of two cells that draw a selection bar from a left cap, a
 * stretched centre and a right cap. The position decides which pieces are used: 0 begins the bar,
 * 1 continues it, 2 ends it and 3 draws none. Expected rectangles are worked out for fixed frames
 * and compared without painting; one case also paints into an image to show that text appears
 * without a bar.
 */
#include "app/browser/KIImageBackgroundImageCell.h"
#include "app/browser/KXImageBackgroundTableViewCell.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {
QPixmap kxBarPiece(int width, const QColor& colour)
{
    QPixmap piece(width, 20);
    piece.fill(colour);
    return piece;
}

// Drops the images, so that a test can compare placement alone.
QList<QRectF> kxPieceRects(const QList<KXImageBackgroundBar::Piece>& pieces)
{
    QList<QRectF> rects;
    for (const auto& piece : pieces)
        rects.append(piece.rect);
    return rects;
}
} // namespace

TEST(KXImageBackgroundCells, BarPiecesByPosition)
{
    const QPixmap left = kxBarPiece(8, Qt::red), centre = kxBarPiece(4, Qt::green), right = kxBarPiece(8, Qt::blue);
    KXImageBackgroundTableViewCell text;
    text.setImages({left, centre, right});
    const QRectF frame(0, 0, 200, 20);
    text.setPosition(0);
    // The bar begins 10 in from the left: the 8 wide cap covers 10 to 18, and the centre takes the
    // remaining 200 - 18 = 182.
    EXPECT_EQ(kxPieceRects(text.barPieces(frame)), (QList<QRectF>{{10, 0, 8, 20}, {18, 0, 182, 20}}));
    EXPECT_EQ(text.textRect(frame), QRectF(15, 5, 180, 10));
    text.setPosition(2);
    // At the end position 20 stay free on the right, so the cap starts at 200 - 20 - 8 = 172. With
    // overdraw that gap closes and the cap starts at 200 - 8 = 192.
    EXPECT_EQ(kxPieceRects(text.barPieces(frame)), (QList<QRectF>{{172, 0, 8, 20}, {0, 0, 172, 20}}));
    text.setOverDraw(true);
    EXPECT_EQ(kxPieceRects(text.barPieces(frame)), (QList<QRectF>{{192, 0, 8, 20}, {0, 0, 192, 20}}));
    text.setPosition(1);
    EXPECT_EQ(kxPieceRects(text.barPieces(frame)), QList<QRectF>{frame});
    text.setPosition(3);
    EXPECT_TRUE(text.barPieces(frame).isEmpty());

    KIImageBackgroundImageCell image;
    image.setImages({left, centre, right});
    image.setPosition(0);
    const QRectF imageFrame(100, 0, 40, 20);
    // The bar reaches 10 left of the image frame and keeps its right edge at 140. Overdraw extends
    // it to 30 left, giving x 70 and width 70.
    EXPECT_EQ(image.barRect(imageFrame), QRectF(90, 0, 50, 20));
    EXPECT_EQ(kxPieceRects(image.barPieces(imageFrame)), (QList<QRectF>{{90, 0, 8, 20}, {98, 0, 42, 20}}));
    EXPECT_EQ(KIImageBackgroundImageCell::imageRect(imageFrame), QRectF(105, 5, 30, 10));
    image.setOverDraw(1);
    EXPECT_EQ(image.barRect(imageFrame), QRectF(70, 0, 70, 20));
    image.setPosition(3);
    EXPECT_TRUE(image.barPieces(imageFrame).isEmpty());
}

TEST(KXImageBackgroundCells, SetImagesTakesExactlyThreeAndSelectionUsesTheAlternatives)
{
    const QPixmap a = kxBarPiece(8, Qt::red), b = kxBarPiece(4, Qt::green), c = kxBarPiece(8, Qt::blue);
    KXImageBackgroundTableViewCell text;
    KIImageBackgroundImageCell image;
    text.setImages({a, b, c});
    image.setImages({a, b, c});
    // Both wrong lists start with c, so a cell that accepted either would lose a as its left
    // image. Copies of a pixmap share its cache key, which makes the key a test of identity.
    for (const QList<QPixmap>& wrong : {QList<QPixmap>{c, a}, QList<QPixmap>{c, c, c, c}}) {
        text.setImages(wrong);
        image.setImages(wrong);
        EXPECT_EQ(text.leftImage().cacheKey(), a.cacheKey());
        EXPECT_EQ(text.rightImage().cacheKey(), c.cacheKey());
        EXPECT_EQ(image.leftImage().cacheKey(), a.cacheKey());
        EXPECT_EQ(image.centerImage().cacheKey(), b.cacheKey());
    }

    // Selected without alternative images: only the text is drawn.
    text.setSelected(true);
    EXPECT_TRUE(text.barPieces(QRectF(0, 0, 200, 20)).isEmpty());
    QImage canvas(200, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    text.drawInteriorWithFrame(painter, QRectF(0, 0, 200, 20), QStringLiteral("Slot1"), Qt::white);
    painter.end();
    EXPECT_EQ(canvas.pixelColor(12, 2), QColor(Qt::black)); // no cap where the bar would begin
    bool textDrawn = false;
    for (int x = 15; x < 60 && !textDrawn; ++x)
        for (int y = 5; y < 15 && !textDrawn; ++y)
            textDrawn = canvas.pixelColor(x, y).lightness() > 100;
    EXPECT_TRUE(textDrawn);
    // Position 0 needs only the left cap and the centre, so no alternative right image is set.
    text.setAlternativeLeftImage(c);
    text.setAlternativeCenterImage(a);
    text.setPosition(0);
    const auto pieces = text.barPieces(QRectF(0, 0, 200, 20));
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].image.cacheKey(), c.cacheKey());

    EXPECT_EQ(KXImageBackgroundTableViewCell::editFrame(QRectF(0, 0, 200, 20)), QRectF(5, 5, 190, 10));
    // Selecting takes 30 off the width and 20 off the height: 200 becomes 170 and 40 becomes 20.
    // Editing, above, takes 10 off each.
    EXPECT_EQ(KXImageBackgroundTableViewCell::selectFrame(QRectF(0, 0, 200, 40)), QRectF(5, 5, 170, 20));
}
