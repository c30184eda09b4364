#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPBinding.h"

#include <QLineEdit>
#include <memory>

class KPTextFieldCell;

// A bound text field that fits its height to its value in whole lines of 14 points (17 for one
// line, 31 for two), measured in the system font at 11 points: it refits when its bound value
// changes and when its frame changes. Inside a plain view it asks that view to fit its height to
// its subviews; a KXAutoResizingView restacks by itself. It draws through its cell, when set.
class KXInfoPanelTextField : public QLineEdit
{
public:
    static constexpr double kLineHeight = 14;
    static constexpr double kLinePadding = 3;
    static constexpr double kWidthPadding = 11;

    explicit KXInfoPanelTextField(QWidget* parent = nullptr);
    ~KXInfoPanelTextField() override;

    // What the layout's waking does: from now on frame changes refit the field.
    void awakeFromNib();

    // "value" also watches the bound value; other names are the platform's bindings only.
    bool bind(const QString& binding, KPObject* object, const QString& keyPath, const KPBindingOptions& options = {});
    void unbind(const QString& binding);
    KPObject* observedObject() const { return mObservedObject; }
    QString observedKeyPath() const { return mObservedKeyPath; }

    // Fits the height to the text; the notification form takes nothing.
    void sizeToFit();
    QString stringValue() const { return text(); }

    KPTextFieldCell* cell() const { return mCell.get(); }
    void setCell(std::unique_ptr<KPTextFieldCell> cell);

    // The lines a text of that width takes in the available width; never below one, and one
    // when nothing is available (a field narrower than its padding).
    static int linesForTextWidth(double textWidth, double availableWidth);
    static double heightForLines(int lines) { return lines * kLineHeight + kLinePadding; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void stopObservingValue();

    std::unique_ptr<KPTextFieldCell> mCell;
    KPObject* mObservedObject = nullptr;
    QString mObservedKeyPath;
    KPKeyValueObservation mValueObservation;
    bool mWatchesFrame = false;
    bool mFitting = false;
};
