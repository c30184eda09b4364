/*
 * Checks the library's confirmation and information alerts, once by inspecting what is asked for
 * and once by operating the message box. The first test installs a scripted presenter that records
 * each alert and returns prepared answers. The second uses the widgets presenter, whose modal call
 * blocks, so a timer has to be started beforehand to press a key or click a button.
 * KXPresenterScope installs the global presenter and alert delegate and takes them out again after
 * each test.
 */
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXLibraryAlerts.h"
#include "shared/library/ui/KXPresenterLibraryAlerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Installs the presenter alerts and the given presenter (null: the widgets one) while it lives.
struct KXPresenterScope
{
    // The presenter is in place before the alert delegate that shows its alerts through it, and
    // the destructor undoes the two in the opposite order.
    explicit KXPresenterScope(std::unique_ptr<KPPresenter> presenter)
    {
        KPPresenter::install(std::move(presenter));
        KXPresenterLibraryAlerts::install();
    }
    ~KXPresenterScope()
    {
        KXLibraryAlerts::setDelegate(nullptr);
        KPPresenter::install(nullptr);
    }
};

// Acts on the message box once the modal run shows it.
void kxWhenAlertShows(std::function<void(QMessageBox*)> act)
{
    // Allocated on the heap because it must outlive this function: it fires later, from the event
    // loop that the modal alert runs.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The visibility check passes over message boxes that exist but are not on screen yet.
            // Nothing happens in that case and the next tick looks again.
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                // Stopped before acting, since the action may process events and another tick
                // could then act twice. Deletion is deferred because the timer is still running
                // this very handler.
                timer->stop();
                timer->deleteLater();
                act(box);
                return;
            }
        }
    });
    timer->start(10);
}

} // namespace

// Goes through the three alerts in turn and checks their style, texts, buttons and the mapping
// from the pressed button to the returned bool.
TEST(KXPresenterLibraryAlerts, ConfirmationIsACriticalAlertWithCancelAsDefaultAndEscape)
{
    QPixmap iconPixmap(16, 16);
    // A filled pixmap gives the application an icon of its own, so the comparison of cache keys
    // below is made on an icon with content.
    iconPixmap.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(iconPixmap));
    auto scripted = std::make_unique<KPScriptedPresenter>();
    // Kept because the scope takes over the unique_ptr. The pointer stays usable as long as the
    // scope has the presenter installed.
    KPScriptedPresenter* presenter = scripted.get();
    KXPresenterScope scope(std::move(scripted));
    // Answers are matched to alerts by message text. The second button is Cancel, so the first
    // question returns false, and the first button of the next one is Delete, which returns true.
    presenter->answerAlert(QStringLiteral("Remove?"), KPAlertSecondButtonReturn);
    presenter->answerAlert(QStringLiteral("Remove again?"), KPAlertFirstButtonReturn);
    presenter->answerAlert(QStringLiteral("Can not"), KPAlertFirstButtonReturn);

    EXPECT_FALSE(KXLibraryAlerts::confirmUnregisterWithTitle(QStringLiteral("Remove?"), QStringLiteral("Text")));
    EXPECT_TRUE(KXLibraryAlerts::confirmDeletionWithTitle(QStringLiteral("Remove again?"), QStringLiteral("More")));
    KXLibraryAlerts::showInformationalAlert(QStringLiteral("Can not"), QStringLiteral("Jobs run"));
    ASSERT_EQ(presenter->calls().size(), 3);
    const KPAlert& confirmation = presenter->calls()[0].alert;
    EXPECT_EQ(confirmation.style, KPAlertStyle::Critical);
    EXPECT_EQ(confirmation.icon.cacheKey(), QApplication::windowIcon().cacheKey());
    EXPECT_EQ(confirmation.messageText, QStringLiteral("Remove?"));
    EXPECT_EQ(confirmation.informativeText, QStringLiteral("Text"));
    EXPECT_EQ(confirmation.buttons, (QStringList{QStringLiteral("Unregister"), QStringLiteral("Cancel")}));
    // Button indexes count from 0, so 1 is Cancel: both Return and Escape lead away from the
    // removal.
    EXPECT_EQ(confirmation.defaultButton, 1);
    EXPECT_EQ(confirmation.escapeButton, 1);
    EXPECT_EQ(presenter->calls()[1].alert.buttons, (QStringList{QStringLiteral("Delete"), QStringLiteral("Cancel")}));
    const KPAlert& notice = presenter->calls()[2].alert;
    EXPECT_EQ(notice.style, KPAlertStyle::Informational);
    EXPECT_EQ(notice.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(notice.informativeText, QStringLiteral("Jobs run"));
    // Each prepared answer was used, so no expected alert was left out.
    EXPECT_FALSE(presenter->hasUnusedAnswers());
}

// Tries four ways of answering the message box and expects that only a click on the action button
// confirms.
TEST(KXPresenterLibraryAlerts, OnTheRealAlertReturnAndEscapeDoNotConfirm)
{
    KXPresenterScope scope(nullptr);
    const struct
    {
        const char* name;
        std::function<void(QMessageBox*)> act;
        bool confirmed;
    } cases[] = {
        {"Return", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
        {"Return on the focused action button",
         [](QMessageBox* box) {
             // Focus goes to the first button and then to the one labelled Unregister. Looking it
             // up by text makes its position in the list irrelevant.
             box->buttons().value(0)->setFocus();
             for (QAbstractButton* button : box->buttons())
                 if (button->text() == QLatin1String("Unregister"))
                     button->setFocus();
             // The focus widget is null when the application has no keyboard focus, and the key
             // then goes to the box. Even with Unregister focused, Return must not confirm.
             QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
         },
         false},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"click on the action",
         [](QMessageBox* box) {
             for (QAbstractButton* button : box->buttons())
                 if (button->text() == QLatin1String("Unregister"))
                     QTest::mouseClick(button, Qt::LeftButton);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three of the four cases expect false, which could also come back without any alert
        // shown. The flag proves that the box appeared and was acted on.
        bool acted = false;
        // Has to come before the confirmation, which returns only once the box is closed. For that
        // reason the captured locals are still alive when the action runs.
        kxWhenAlertShows([&](QMessageBox* box) {
            acted = true;
            c.act(box);
        });
        EXPECT_EQ(KXLibraryAlerts::confirmUnregisterWithTitle(QStringLiteral("Unregister the bin?"), QStringLiteral("Text")),
                  c.confirmed);
        EXPECT_TRUE(acted);
    }
}
