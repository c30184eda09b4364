#pragma once

#include "platform/core/KPAttributedString.h"

#include <QImage>
#include <QList>
#include <QWidget>
#include <functional>

// One component of a path control: its image, its styled title and the URL text that names it.
struct KPPathComponent
{
    QImage image;
    KPAttributedString attributedTitle;
    QString url;
};

// A row of path components from left to right, separated by chevrons, each its image and title;
// a click on a component runs the action with that component as the clicked one. The standard
// style (0) is the only one.
class KPPathControl : public QWidget
{
public:
    enum class Style { Standard = 0 };
    static constexpr int kImageSize = 16;

    explicit KPPathControl(QWidget* parent = nullptr);

    QList<KPPathComponent> pathComponents() const { return mComponents; }
    void setPathComponents(const QList<KPPathComponent>& components);
    Style pathStyle() const { return mStyle; }
    void setPathStyle(Style style) { mStyle = style; }
    // The component's rectangle in the control's coordinates; empty for an index outside.
    QRect rectOfPathComponent(int index) const;
    // The component under a point, -1 for none.
    int componentIndexAt(const QPoint& point) const;
    // The last clicked component's index, -1 before the first click.
    int clickedPathComponentIndex() const { return mClicked; }
    const KPPathComponent* clickedPathComponent() const;
    void setAction(std::function<void(KPPathControl*)> action) { mAction = std::move(action); }
    // Clicks the component as the mouse would.
    void clickPathComponent(int index);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QFont titleFont(const KPPathComponent& component) const;
    int componentWidth(const KPPathComponent& component) const;

    QList<KPPathComponent> mComponents;
    Style mStyle = Style::Standard;
    int mClicked = -1;
    std::function<void(KPPathControl*)> mAction;
};
