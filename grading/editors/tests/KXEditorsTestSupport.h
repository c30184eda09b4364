#pragma once

#include "grading/editors/KGCurveView.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/ui/KPCursor.h"
#include "utilities/colour/KUTriple.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Records, in order, the announcements of some keys of an object.
struct KXAnnouncedKeys
{
    KXAnnouncedKeys(KPObject* object, const QStringList& keys)
    {
        for (const QString& key : keys)
            observations.push_back(std::make_unique<KPKeyValueObservation>(kpObserve(
                object, key, 0, [this](const QString& keyPath, KPObject*, const KPKeyValueChange&) { announced << keyPath; })));
    }
    std::vector<std::unique_ptr<KPKeyValueObservation>> observations;
    QStringList announced;
};

inline void kxExpectTriple(const std::shared_ptr<KUTriple>& triple, float x, float y, float z, float tolerance = 1e-4f)
{
    ASSERT_TRUE(triple);
    EXPECT_NEAR(triple->x(), x, tolerance);
    EXPECT_NEAR(triple->y(), y, tolerance);
    EXPECT_NEAR(triple->z(), z, tolerance);
}

// A curve point's place in the curve view, in widget coordinates (y down).
inline QPoint kxWidgetPoint(const KGCurveView* view, const QPointF& point)
{
    const QPointF p = view->viewRelativePointOfPoint(point, 10);
    return QPoint(qRound(p.x()), qRound(view->height() - p.y()));
}

// A cursor that lets the ball drags run without moving the real one.
class KXQuietCursor : public KPCursor
{
public:
    KXQuietCursor() { mPrevious = KPCursor::install(this); }
    ~KXQuietCursor() override { KPCursor::install(mPrevious); }
    bool isDetachSupported() const override { return true; }
    int hide() override { return 0; }
    int show() override { return 0; }
    int detach(const QPoint&) override { return 0; }
    int attach() override { return 0; }
    int warp(const QPoint&) override { return 0; }
    void returnToDetachPoint() override {}

private:
    KPCursor* mPrevious = nullptr;
};
