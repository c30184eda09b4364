/*
 * Builds a placeholder widget, a coloured view with one label in a layout, and returns it without
 * a parent, so the caller takes ownership.
 */
#include "app/shell/KXEmptyPane.h"

#include "shared/shell/KXXandorackColorProvider.h"
#include "ui/kit/KIColorizedViews.h"
#include "ui/kit/KIColorizer.h"

#include <QLabel>
#include <QVBoxLayout>

QWidget* kxEmptyThemedPane(const QString& objectName, const QString& caption)
{
    auto* pane = new KIColorizedView;
    pane->setObjectName(objectName);
    pane->setBackgroundColor(KIColorizer::colorForIdentifier(KXColorKeyContentGeneralBackground).value<QColor>());
    auto* layout = new QVBoxLayout(pane);
    auto* label = new QLabel(caption);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(150, 150, 150));
    label->setPalette(palette);
    // The pane's layout makes the label a child of the pane, which deletes it.
    layout->addWidget(label);
    return pane;
}
