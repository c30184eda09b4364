#include "app/info/KXStatisticsViewController.h"

#include "model/KXFolder.h"
#include "platform/ui/KPLayouts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
const KPLayoutRegistration kKXStatisticsViewLayout("KXStatisticsView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXStatisticsViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXStatisticsView"));
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(38, 38, 38));
    palette.setColor(QPalette::WindowText, QColor(220, 220, 220));
    view->setPalette(palette);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(12, 10, 12, 10);
    auto* title = new QLabel(controller->title(), view);
    title->setObjectName(QStringLiteral("statisticsTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* figures = new QLabel(view);
    figures->setObjectName(QStringLiteral("statisticsFigures"));
    figures->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(figures, 1);
    controller->setFiguresLabel(figures);
    return view;
});
} // namespace

KXStatisticsViewController::KXStatisticsViewController(const QString& title) : mTitle(title) {}

KXStatisticsViewController::~KXStatisticsViewController() = default;

void KXStatisticsViewController::updateView()
{
    ++mUpdates;
}

QString KXStatisticsViewController::figuresText() const
{
    return mFiguresText;
}

void KXStatisticsViewController::setFiguresText(const QString& text)
{
    mFiguresText = text;
    if (!mFigures && !isViewLoaded())
        view();
    if (mFigures)
        mFigures->setText(text);
}
