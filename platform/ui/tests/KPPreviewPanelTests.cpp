#include "platform/ui/KPPreviewPanel.h"
#include "platform/ui/KPResponder.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// A responder that lends itself as data source while it accepts control, and logs the calls.
class KPPreviewTestController : public KPResponder, public KPPreviewPanelController, public KPPreviewPanelDataSource
{
public:
    KPPreviewTestController(QString name, QStringList& log) : mName(std::move(name)), mLog(log) {}
    bool accepts = true;
    bool acceptsPreviewPanelControl(KPPreviewPanel&) override { return accepts; }
    void beginPreviewPanelControl(KPPreviewPanel& panel) override
    {
        mLog.append(mName + QStringLiteral(".begin"));
        panel.setDataSource(this);
    }
    void endPreviewPanelControl(KPPreviewPanel& panel) override
    {
        mLog.append(mName + QStringLiteral(".end"));
        panel.setDataSource(nullptr);
    }
    qsizetype numberOfPreviewItemsInPreviewPanel(KPPreviewPanel&) override { return 1; }

private:
    QString mName;
    QStringList& mLog;
};

TEST(KPPreviewPanel, TheFirstAcceptingResponderTakesControlAfterTheOldOneEndedIt)
{
    QStringList log;
    auto first = std::make_shared<KPPreviewTestController>(QStringLiteral("first"), log);
    auto second = std::make_shared<KPPreviewTestController>(QStringLiteral("second"), log);
    auto plain = std::make_shared<KPResponder>();
    KPPreviewPanel& panel = KPPreviewPanel::sharedPreviewPanel();

    panel.updateControllerAmong({plain.get(), first.get(), second.get()});
    EXPECT_EQ(panel.currentController(), first.get());
    EXPECT_EQ(panel.dataSource(), first.get());
    first->accepts = false;
    panel.updateControllerAmong({plain.get(), first.get(), second.get()});
    EXPECT_EQ(panel.currentController(), second.get());
    EXPECT_EQ(panel.dataSource(), second.get());
    // The one in control begins again: what it lends may have changed.
    panel.updateControllerAmong({second.get()});
    second->accepts = false;
    panel.updateControllerAmong({second.get()});
    EXPECT_EQ(panel.currentController(), nullptr);
    EXPECT_EQ(panel.dataSource(), nullptr);
    EXPECT_EQ(log, (QStringList{"first.begin", "first.end", "second.begin", "second.end", "second.begin", "second.end"}));

    second->accepts = true;
    panel.updateControllerAmong({second.get()});
    panel.controllerWillGoAway(second.get());
    EXPECT_EQ(panel.currentController(), nullptr);
    EXPECT_EQ(log.last(), QStringLiteral("second.end"));
}

} // namespace
