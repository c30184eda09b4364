/*
 * Builds a small dialog with two labels and a busy indicator, and gives callers accessors for
 * changing the texts and the indicator style. A static registration ties a builder function to a
 * layout name; the loader's constructor asks for that name with itself as owner, and the builder
 * assembles the widgets and hands the finished panel back through the loader's setter. The panel
 * reaches its labels and indicator through guarded pointers, so its text and style methods
 * tolerate a part that was never set or has been destroyed.
 */
#include "app/ingest/KUProgressPanel.h"

#include "app/shell/KXAppLog.h"
#include "logging/KULogger.h"
#include "platform/ui/KPLayouts.h"

#include <QLabel>
#include <QPainter>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Twelve spokes turning once a second.
class KUProgressSpinner : public QWidget
{
public:
    explicit KUProgressSpinner(QWidget* parent = nullptr) : QWidget(parent), mTimer(this)
    {
        setFixedSize(24, 24);
        QObject::connect(&mTimer, &QTimer::timeout, this, [this] {
            mStep = (mStep + 1) % 12;
            update();
        });
        // 83 ms times 12 steps is 996 ms, so a full turn takes about one second.
        mTimer.start(83);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        for (int spoke = 0; spoke < 12; ++spoke) {
            QColor color = palette().color(QPalette::WindowText);
            // The spoke at mStep is faintest (0.15) and the one just before it is opaque (11/11
            // gives 1.0), so the bright end moves clockwise as mStep grows. Adding 12 keeps the
            // remainder from going negative: spoke 0 at step 11 gives 1, not -11.
            color.setAlphaF(0.15 + 0.85 * double((spoke - mStep + 12) % 12) / 11.0);
            painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -5), QPointF(0, -10));
            painter.rotate(30.0);
        }
    }

private:
    QTimer mTimer;
    int mStep = 0;
};

QWidget* kuBuildProgressPanel(KPResponder& owner)
{
    // The built panel is delivered through the owner, so an owner of another type gets null before
    // anything is allocated.
    auto* loader = dynamic_cast<KUProgressPanelLoader*>(&owner);
    if (!loader)
        return nullptr;
    auto* panel = new KUProgressPanel;
    auto* layout = new QVBoxLayout(panel);
    auto* message = new QLabel;
    message->setObjectName(QStringLiteral("messageTextField"));
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    auto* informative = new QLabel;
    informative->setObjectName(QStringLiteral("informativeTextField"));
    informative->setWordWrap(true);
    auto* indicator = new QWidget;
    indicator->setObjectName(QStringLiteral("progressIndicator"));
    auto* styles = new QStackedLayout(indicator);
    auto* bar = new QProgressBar;
    // An empty range makes QProgressBar show a moving busy bar instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    // The order of these two calls defines the style numbers: the bar becomes page 0 and the
    // spinner page 1, which indicatorStyle() and setIndicatorStyle() use as plain indexes.
    styles->addWidget(bar);
    styles->addWidget(new KUProgressSpinner);
    layout->addWidget(message);
    layout->addWidget(informative);
    layout->addWidget(indicator);
    panel->setMessageTextField(message);
    panel->setInformativeTextField(informative);
    panel->setProgressIndicator(indicator);
    panel->resize(360, 110);
    loader->setProgressPanel(panel);
    return panel;
}

const KPLayoutRegistration kKUProgressPanelLayout("KUProgressPanel", kuBuildProgressPanel);

// Yields null for a missing indicator or one whose layout is not a stack, so both style methods
// must test the result.
QStackedLayout* kuIndicatorStyles(QWidget* indicator)
{
    return indicator ? qobject_cast<QStackedLayout*>(indicator->layout()) : nullptr;
}

} // namespace

KUProgressPanel::KUProgressPanel(QWidget* parent) : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
}

KUProgressPanel* KUProgressPanel::progressPanel(QWidget* parent)
{
    // The loader dies on return, but it holds the panel only through a QPointer, so the panel
    // outlives it.
    KUProgressPanelLoader loader(parent);
    return loader.progressPanel();
}

QLabel* KUProgressPanel::messageTextField() const
{
    return mMessageTextField;
}

void KUProgressPanel::setMessageTextField(QLabel* field)
{
    mMessageTextField = field;
}

QLabel* KUProgressPanel::informativeTextField() const
{
    return mInformativeTextField;
}

void KUProgressPanel::setInformativeTextField(QLabel* field)
{
    mInformativeTextField = field;
}

QWidget* KUProgressPanel::progressIndicator() const
{
    return mProgressIndicator;
}

void KUProgressPanel::setProgressIndicator(QWidget* indicator)
{
    mProgressIndicator = indicator;
}

QString KUProgressPanel::messageText() const
{
    return mMessageTextField ? mMessageTextField->text() : QString();
}

void KUProgressPanel::setMessageText(const QString& text)
{
    if (mMessageTextField)
        mMessageTextField->setText(text);
}

QString KUProgressPanel::informativeText() const
{
    return mInformativeTextField ? mInformativeTextField->text() : QString();
}

void KUProgressPanel::setInformativeText(const QString& text)
{
    if (mInformativeTextField)
        mInformativeTextField->setText(text);
}

unsigned KUProgressPanel::indicatorStyle() const
{
    const QStackedLayout* styles = kuIndicatorStyles(mProgressIndicator);
    return styles ? unsigned(styles->currentIndex()) : 0;
}

void KUProgressPanel::setIndicatorStyle(unsigned style)
{
    // Values other than 1 select the bar, so style 7 ends up on page 0.
    if (QStackedLayout* styles = kuIndicatorStyles(mProgressIndicator))
        styles->setCurrentIndex(style == 1 ? 1 : 0);
}

// Each call appends its own row at the bottom, so a second button lands below the first rather
// than beside it.
QPushButton* KUProgressPanel::addButton(const QString& title)
{
    auto* button = new QPushButton(title, this);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(button);
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->addLayout(row);
    return button;
}

KUProgressPanelLoader::KUProgressPanelLoader(QWidget* parent)
{
    QWidget* loaded = KPLayouts::load(QStringLiteral("KUProgressPanel"), *this);
    // Success needs both a returned widget and an owner that was given its panel; otherwise the
    // widget is deleted and the pointer cleared, so progressPanel() returns null.
    if (!loaded || !mProgressPanel) {
        delete loaded;
        mProgressPanel.clear();
        KU_LOG_ERROR(KXAppLogModule, QStringLiteral("Could not load nib named KUProgressPanel"));
        return;
    }
    // The flags are passed along because setParent() without them would turn the dialog into an
    // embedded child of the parent instead of a separate window.
    if (parent)
        mProgressPanel->setParent(parent, mProgressPanel->windowFlags() | Qt::Dialog);
}
