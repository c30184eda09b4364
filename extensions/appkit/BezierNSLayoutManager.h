#pragma once

#include <memory>

class QGlyphRun;
class QPainterPath;
class QPointF;

// A layout manager that collects glyph outlines instead of drawing glyphs: every glyph run
// shown goes into theBezierPath, at the point where it would be drawn.
class BezierNSLayoutManager
{
public:
    BezierNSLayoutManager();
    ~BezierNSLayoutManager();

    std::shared_ptr<QPainterPath> theBezierPath() const { return mPath; }
    void setTheBezierPath(std::shared_ptr<QPainterPath> path);

    // Moves the path's current point to the point and appends the run's outlines there (the
    // run's own positions relative to it); without a path nothing happens.
    void showPackedGlyphs(const QGlyphRun& glyphs, const QPointF& point);

private:
    std::shared_ptr<QPainterPath> mPath;
};
