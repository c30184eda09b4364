/*
 * Appends the outlines of shown glyph runs to a path shared with its setter, so successive runs
 * accumulate there until another path is set.
 */
#include "extensions/appkit/BezierNSLayoutManager.h"

#include "platform/ui/KPTextDrawing.h"

#include <QGlyphRun>
#include <QPainterPath>

BezierNSLayoutManager::BezierNSLayoutManager() = default;

BezierNSLayoutManager::~BezierNSLayoutManager()
{
    mPath.reset();
}

void BezierNSLayoutManager::setTheBezierPath(std::shared_ptr<QPainterPath> path)
{
    if (path != mPath)
        mPath = std::move(path);
}

void BezierNSLayoutManager::showPackedGlyphs(const QGlyphRun& glyphs, const QPointF& point)
{
    if (!mPath)
        return;
    mPath->moveTo(point);
    KPTextDrawing::appendGlyphRun(*mPath, glyphs, point);
}
