#include "app/info/KXBarView.h"

#include <gtest/gtest.h>

namespace {

// The view at 140×70 (seven slices of 10 points), its bars laid out for the given levels.
struct KXBarViewFixture
{
    KXBarViewFixture() { view.resize(140, 70); }
    void levels(const QList<double>& values)
    {
        view.setLevels(values);
        view.rootLayer()->setFrame(QRectF(view.rect()));
        view.rootLayer()->layoutSublayers();
    }
    // Bar i's frame with y up, as the chart is described: (left, bottom, width, height).
    QRectF barUp(int i) const
    {
        const QRectF f = view.barLayers().at(i)->frame();
        return QRectF(f.x(), view.height() - f.bottom(), f.width(), f.height());
    }
    KXBarView view;
};

} // namespace

TEST(KXBarView, BarsShareTheHeightInEqualSlices)
{
    KXBarViewFixture f;
    f.levels({1.0});
    ASSERT_EQ(f.view.barLayers().size(), 1);
    EXPECT_EQ(f.barUp(0), QRectF(0, 0, 140, 70));

    f.levels({0.5, 0.0, 1.5, 0.25});
    ASSERT_EQ(f.view.barLayers().size(), 4);
    // Heights of one seventh; bar 0's bottom edge at six sevenths, bar 3's at 0.
    const struct
    {
        double bottom, width;
    } expected[] = {{60, 70}, {40, 0}, {20, 210}, {0, 35}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(f.barUp(i).left(), 0);
        EXPECT_DOUBLE_EQ(f.barUp(i).y(), expected[i].bottom);
        EXPECT_DOUBLE_EQ(f.barUp(i).width(), expected[i].width); // 0 is empty, 1.5 wider than the view
        EXPECT_DOUBLE_EQ(f.barUp(i).height(), 10);
    }

    // The bars follow the view's size.
    f.view.resize(280, 140);
    f.levels({0.5, 0.0, 1.5, 0.25});
    EXPECT_EQ(f.barUp(0), QRectF(0, 120, 140, 20));
}

TEST(KXBarView, BarListGrowsShrinksAndEmpties)
{
    KXBarViewFixture f;
    const QList<double> six{0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    f.levels(six);
    const KPLayer::Ref first = f.view.barLayers().first();
    f.levels({1, 1, 1, 1});
    EXPECT_EQ(f.view.barLayers().size(), 4);
    EXPECT_EQ(f.view.rootLayer()->sublayers().size(), 4);
    f.levels(six);
    ASSERT_EQ(f.view.barLayers().size(), 6);
    EXPECT_EQ(f.view.barLayers().first(), first); // kept, not rebuilt
    // Six bars over eleven slices of 70/11 points, all in place.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(f.barUp(i).y(), 70.0 * (1.0 - (2.0 * i + 1.0) / 11.0), 1e-9);
        EXPECT_NEAR(f.barUp(i).width(), 140.0 * double(float(six.at(i))), 1e-9);
        EXPECT_NEAR(f.barUp(i).height(), 70.0 / 11.0, 1e-9);
    }
    f.levels({});
    EXPECT_TRUE(f.view.barLayers().isEmpty());
    EXPECT_TRUE(f.view.rootLayer()->sublayers().isEmpty());
}

TEST(KXBarView, ColoursCycleOverTheBarsAndNewBarsStartGrey)
{
    KXBarViewFixture f;
    const auto background = [&f](int i) {
        return f.view.barLayers().at(i)->value(QStringLiteral("backgroundColor")).value<QColor>();
    };
    const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    f.levels({1, 1, 1, 1, 1});
    EXPECT_EQ(background(0), grey);
    EXPECT_EQ(f.view.barLayers().at(0)->borderWidth(), 1.0);
    EXPECT_EQ(f.view.barLayers().at(0)->cornerRadius(), 3.0);
    f.view.setColors({Qt::red, Qt::blue});
    const QList<QColor> cycled{Qt::red, Qt::blue, Qt::red, Qt::blue, Qt::red};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(background(i), cycled.at(i)) << i;
    f.levels({1, 1, 1, 1, 1, 1});
    EXPECT_EQ(background(5), grey);
    f.view.setColors({});
    EXPECT_EQ(background(0), grey);
}
