/*
 * Checks two presenters and the font and colour helpers beside them. The scripted presenter takes
 * its answers from a queue filled beforehand and records the calls; the widget presenter shows
 * real Qt dialogs, which the tests look up among the application's top-level widgets and drive by
 * click, key or close. Answers come back through a completion, so a test that blocks in a modal
 * run posts its next step with a zero timer first. Where boxes are taken down, deferred deletes
 * are delivered by hand before the remains are checked.
 */
#include "platform/ui/KPColorConversion.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QFileInfo>
#include <QFileDialog>
#include <QDir>
#include <QCloseEvent>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

TEST(KPScriptedPresenter, AnswersFromItsScriptAndRecordsTheCalls)
{
    KPScriptedPresenter presenter;
    QCheckBox accessory;
    // The callback plays the user's part on the accessory view before the answer is given. Its
    // static_cast holds only because the alert below carries a QCheckBox.
    presenter.answerAlert(QStringLiteral("Delete the clip?"), KPAlertSecondButtonReturn,
                          [](QWidget* view) { static_cast<QCheckBox*>(view)->setChecked(true); });
    KPPanelResult chosen{KPModalResponseOK, {QStringLiteral("/media/card/A001")}};
    presenter.answerOpenPanel(chosen);

    KPAlert alert{QStringLiteral("Delete the clip?"), QStringLiteral("It cannot be undone."),
                  {QStringLiteral("Delete"), QStringLiteral("Cancel")}, &accessory};
    EXPECT_EQ(presenter.runModalAlert(alert), KPAlertSecondButtonReturn);
    EXPECT_TRUE(accessory.isChecked());

    KPOpenPanelOptions options;
    options.title = QStringLiteral("Choose a card");
    options.canChooseDirectories = true;
    options.canChooseFiles = false;
    const KPPanelResult result = presenter.runModalOpenPanel(options);
    EXPECT_EQ(result.response, KPModalResponseOK);
    EXPECT_EQ(result.paths, chosen.paths);

    presenter.revealInFileManager({QStringLiteral("/media/card/A001/clip.mov")});
    // The reveal needs no queued answer but is recorded like the alert and the open panel, in
    // order of the calls.
    ASSERT_EQ(presenter.calls().size(), 3);
    EXPECT_EQ(presenter.calls()[0].text, QStringLiteral("Delete the clip?"));
    EXPECT_TRUE(presenter.calls()[1].openOptions.canChooseDirectories);
    EXPECT_EQ(presenter.calls()[2].kind, QStringLiteral("reveal"));
    // Both queued answers were consumed; an answer left over would mean that an expected question
    // was never asked.
    EXPECT_FALSE(presenter.hasUnusedAnswers());
}

TEST(KPScriptedPresenter, ASheetAnswersWhenItEnds)
{
    KPScriptedPresenter presenter;
    QWidget window;
    QWidget sheet;
    sheet.setWindowTitle(QStringLiteral("Rename Reel"));
    int answer = -1;
    presenter.beginSheet(&sheet, &window, [&](int response) { answer = response; });
    // Beginning a sheet only keeps its completion; the -1 shows that nothing was answered before
    // endSheet.
    EXPECT_EQ(answer, -1);
    presenter.endSheet(&sheet, KPModalResponseOK);
    EXPECT_EQ(answer, KPModalResponseOK);
    presenter.endSheet(&sheet, KPModalResponseCancel); // ended once only
    EXPECT_EQ(answer, KPModalResponseOK);
    // Only the beginning of the sheet is recorded, under its window title; the two endSheet calls
    // add nothing.
    ASSERT_EQ(presenter.calls().size(), 1);
    EXPECT_EQ(presenter.calls().front().text, QStringLiteral("Rename Reel"));
}

TEST(KPScriptedPresenter, AnUnansweredAlertFailsWithItsMessageText)
{
    KPScriptedPresenter presenter;
    // This answer belongs to another message text, so it must not serve the alert below and is
    // still unused at the end of the test.
    presenter.answerAlert(QStringLiteral("Another question"), KPAlertFirstButtonReturn);
    KPAlert alert;
    alert.messageText = QStringLiteral("The card is still mounted");
    try {
        // With no failure handler set, a missing answer is thrown as a logic_error that quotes the
        // alert's message.
        presenter.runModalAlert(alert);
        FAIL() << "an unanswered alert went through";
    } catch (const std::logic_error& error) {
        EXPECT_NE(std::string(error.what()).find("The card is still mounted"), std::string::npos);
    }
    QStringList failures;
    presenter.setFailureHandler([&](const QString& message) { failures << message; });
    // Once a handler is set, the failure is reported to it instead of thrown, and the panel call
    // returns cancel so that the caller can go on.
    EXPECT_EQ(presenter.runModalSavePanel({}).response, KPModalResponseCancel);
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(presenter.hasUnusedAnswers());
}

TEST(KPPresenter, ModalRunWaitsInALocalLoopForALaterAnswer)
{
    // A presenter that answers from the event loop, as the widgets one does.
    class LaterPresenter : public KPScriptedPresenter
    {
    public:
        void presentAlert(const KPAlert&, QWidget*, std::function<void(int)> completion) override
        {
            // The timer fires only when an event loop runs, after this method has returned. The
            // completion is therefore captured by copy, and runModalAlert gets its answer only if
            // it spins a loop of its own.
            QTimer::singleShot(0, [completion] { completion(KPAlertThirdButtonReturn); });
        }
    } presenter;
    EXPECT_EQ(presenter.runModalAlert({}), KPAlertThirdButtonReturn);
}

TEST(KPFonts, TheTableNamesItsDejaVuFacesAndNothingElse)
{
    struct Case
    {
        const char* name;
        const char* family;
        bool bold;
        bool italic;
    };
    // Covers family names with spaces as well as hyphenated face names. Oblique counts as italic,
    // and Medium does not count as bold.
    const Case cases[] = {
        {"Helvetica Neue", "DejaVu Sans", false, false},   {"Helvetica", "DejaVu Sans", false, false},
        {"Lucida Grande", "DejaVu Sans", false, false},    {"LucidaGrande", "DejaVu Sans", false, false},
        {"Miso", "DejaVu Sans", false, false},             {"Miso Bold", "DejaVu Sans", true, false},
        {"Miso-Bold", "DejaVu Sans", true, false},         {"Helvetica Neue Bold", "DejaVu Sans", true, false},
        {"Helvetica-Oblique", "DejaVu Sans", false, true}, {"Futura-MediumItalic", "DejaVu Sans", false, true},
        {"American Typewriter", "DejaVu Serif", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QFont> font = KPFonts::fontNamed(QString::fromLatin1(c.name), 13);
        ASSERT_TRUE(font);
        // QFontInfo describes the font Qt really matched, not the one requested, so the DejaVu
        // faces have to be installed where this runs.
        const QFontInfo info(*font);
        EXPECT_EQ(info.family(), QString::fromLatin1(c.family));
        EXPECT_EQ(info.bold(), c.bold);
        EXPECT_EQ(info.italic(), c.italic);
        EXPECT_EQ(font->pointSizeF(), 13);
    }
    // Lookup is exact: a lower-case helvetica is unknown, and so is plain Futura, although
    // Futura-MediumItalic is in the table.
    for (const char* unknown : {"Futura", "helvetica", "Arial", ""})
        EXPECT_FALSE(KPFonts::fontNamed(QString::fromLatin1(unknown), 12)) << unknown;
    EXPECT_EQ(QFontInfo(KPFonts::systemFont(11)).family(), QStringLiteral("DejaVu Sans"));
}

TEST(KPColorConversion, ComponentsRoundTripAndAnInvalidColourHasNone)
{
    const QColor red = kpQColor(KPColor::calibratedRGB(1, 0, 0, 0.5f));
    EXPECT_EQ(red.name(), QStringLiteral("#ff0000"));
    // Half of 255 is 127.5, which becomes 128 in Qt's 8-bit alpha.
    EXPECT_EQ(red.alpha(), 128);
    const std::optional<KPColor> back = kpColorFromQColor(QColor(51, 127, 255));
    ASSERT_TRUE(back);
    // 51 / 255 = 0.2 and 255 / 255 = 1.
    EXPECT_FLOAT_EQ(back->red, 0.2f);
    EXPECT_FLOAT_EQ(back->blue, 1.0f);
    EXPECT_FALSE(kpColorFromQColor(QColor()));
}

TEST(KPWidgetPresenter, AlertAnswersByButtonAndGivesTheAccessoryBack)
{
    KPWidgetPresenter presenter;
    // The test owns the checkbox throughout. The QPointer turns null if the message box deletes it
    // as one of its children, which would also leave the unique_ptr dangling.
    auto accessory = std::make_unique<QCheckBox>(QStringLiteral("Keep"));
    QPointer<QCheckBox> watched = accessory.get();
    int answer = 0;
    presenter.presentAlert({QStringLiteral("Copy again?"), QStringLiteral("Two copies differ."),
                            {QStringLiteral("Copy"), QStringLiteral("Skip"), QStringLiteral("Stop")}, accessory.get()},
                           nullptr, [&](int response) { answer = response; });
    // presentAlert returns while the box is still showing and hands out no pointer to it, so the
    // box is searched for among the visible top-level widgets.
    QMessageBox* box = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible())
            box = found;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isAncestorOf(accessory.get()));
    QAbstractButton* skip = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QStringLiteral("Skip"))
            skip = button;
    }
    ASSERT_NE(skip, nullptr);
    skip->click();
    // No event loop is running here, so a deletion asked for with deleteLater would stay pending;
    // sending the deferred deletes makes the box go before the accessory is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(answer, KPAlertSecondButtonReturn);
    // The box is gone; the accessory view, the caller's, is not.
    ASSERT_FALSE(watched.isNull());
    // Without a parent the checkbox has the unique_ptr as its single owner again.
    EXPECT_EQ(accessory->parent(), nullptr);
}

namespace {
// Gives the first visible message box, or null when there is none; the tests below use it both to
// find a box and to prove that it has gone.
QMessageBox* kpShownMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Sends press and release straight to the widget, whatever has the focus. The press may already
// end the alert, so the widget must outlive it to receive the release.
void kpSendKey(QWidget* widget, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}
} // namespace

// Every way an alert of Qt's own message box can end, for one, two and three buttons: a button
// answers itself, Return the default button, and Escape, the window's close and the
// application's exit the cancel answer (never the first of several buttons, which may act).
TEST(KPWidgetPresenter, EveryWayOutOfAnAlertGivesTheExpectedAnswer)
{
    struct Case
    {
        const char* name;
        QStringList buttons;
        int escapeButton;
        int cancelAnswer;
    };
    // An escapeButton of -1 means none was chosen. The cancel answer is then the only button, the
    // last of two, or the one titled Cancel; in the last case index 2 wins over the Cancel title
    // at index 1 and gives the third answer.
    const QList<Case> cases = {
        {"one button", {QStringLiteral("OK")}, -1, KPAlertFirstButtonReturn},
        {"two, the last cancels", {QStringLiteral("Restore"), QStringLiteral("Don't Restore")}, -1, KPAlertSecondButtonReturn},
        {"three, the one titled Cancel",
         {QStringLiteral("Remove"), QStringLiteral("Cancel"), QStringLiteral("Keep")},
         -1,
         KPAlertSecondButtonReturn},
        {"three, the escape button",
         {QStringLiteral("Copy"), QStringLiteral("Cancel"), QStringLiteral("Stop")},
         2,
         KPAlertThirdButtonReturn},
    };
    enum class Way { Click, Return, Escape, Close, Exit };
    for (const Case& c : cases) {
        KPAlert alert;
        alert.messageText = QStringLiteral("Are you sure?");
        alert.buttons = c.buttons;
        alert.escapeButton = c.escapeButton;
        // The rule is checked on its own first, so that a failure below points at the box and not
        // at the choice of the cancel answer.
        EXPECT_EQ(kpAlertCancelResponse(alert), c.cancelAnswer) << c.name;
        QList<std::pair<Way, int>> ways = {{Way::Return, KPAlertFirstButtonReturn},
                                           {Way::Escape, c.cancelAnswer},
                                           {Way::Close, c.cancelAnswer},
                                           {Way::Exit, c.cancelAnswer}};
        // Button answers are consecutive, so button i answers with the first return value plus i.
        for (int i = 0; i < c.buttons.size(); ++i)
            ways.append({Way::Click, KPAlertFirstButtonReturn + i});
        // Counts the click entries met so far. They were appended in button order, so it names the
        // button that matches the expected answer.
        int clickIndex = 0;
        for (const auto& [way, expected] : ways) {
            KPWidgetPresenter presenter;
            int answer = -1;
            int answers = 0;
            if (way == Way::Exit) {
                // The application's exit ends the modal run's loop with no answer.
                QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
                // The timer had to be posted before this blocking call; it fires inside the call's
                // loop and ends that loop while the box is still open.
                answer = presenter.runModalAlert(alert);
                // The run returns its answer directly instead of through the counting completion,
                // so the count is set by hand for the shared check below.
                answers = 1;
                // exit() leaves every later loop ending at once until the application's own
                // loop has run; the box, still shown, is closed without a run to answer.
                QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
                QCoreApplication::exec();
                if (QMessageBox* left = kpShownMessageBox())
                    left->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            } else {
                presenter.presentAlert(alert, nullptr, [&](int response) {
                    answer = response;
                    ++answers;
                });
                QMessageBox* box = kpShownMessageBox();
                ASSERT_NE(box, nullptr) << c.name;
                // The alert was given no parent window, so it has to block the whole application
                // rather than one window.
                EXPECT_EQ(box->windowModality(), Qt::ApplicationModal) << "an alert without a window blocks every window";
                switch (way) {
                case Way::Click: {
                    QAbstractButton* target = nullptr;
                    for (QAbstractButton* button : box->buttons()) {
                        if (button->text() == c.buttons[clickIndex])
                            target = button;
                    }
                    ASSERT_NE(target, nullptr) << c.name;
                    target->click();
                    ++clickIndex;
                    break;
                }
                case Way::Return:
                    kpSendKey(box, Qt::Key_Return);
                    break;
                case Way::Escape:
                    kpSendKey(box, Qt::Key_Escape);
                    break;
                case Way::Close:
                    box->close();
                    break;
                // Handled before the switch; the case is here only to keep the enum covered.
                case Way::Exit:
                    break;
                }
                // Both calls are needed: processEvents lets a queued answer arrive, but it does
                // not deliver deferred deletes outside a running loop.
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            // A button click also closes the box, so an answer given once for the click and again
            // for the close would show up here as 2.
            EXPECT_EQ(answers, 1) << c.name << " way " << int(way);
            EXPECT_EQ(answer, expected) << c.name << " way " << int(way);
            // A box left visible would also be mistaken for the next round's box.
            EXPECT_EQ(kpShownMessageBox(), nullptr) << c.name << " way " << int(way);
        }
    }
}

// A modal window closed from its title bar ends its run with cancel, its completion called once;
// endSheet after that changes nothing.
TEST(KPWidgetPresenter, AModalWindowClosedFromItsTitleBarEndsItsRun)
{
    KPWidgetPresenter presenter;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Database corrupt"));
    // Posted first because runModalWindow blocks; the close then happens inside its loop. Naming
    // the window as context drops the timer if the window is destroyed.
    QTimer::singleShot(0, &window, [&] { window.close(); });
    EXPECT_EQ(presenter.runModalWindow(&window), KPModalResponseCancel);
    EXPECT_FALSE(presenter.hasOpenSheet());

    QWidget sheet;
    int completions = 0;
    int response = -1;
    presenter.beginSheet(&sheet, nullptr, [&](int r) {
        response = r;
        ++completions;
    });
    EXPECT_TRUE(presenter.hasOpenSheet());
    sheet.close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(presenter.hasOpenSheet()) << "a closed sheet leaves no open sheet behind";
    // A late OK would show twice if it got through: as a second completion and as a response other
    // than cancel.
    presenter.endSheet(&sheet, KPModalResponseOK);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(response, KPModalResponseCancel);

    // A window that refuses its close stays in its run.
    class Refusing : public QWidget
    {
    protected:
        // An ignored close event leaves the widget visible, so the arrival of a close event alone
        // is not enough to end a run.
        void closeEvent(QCloseEvent* event) override { event->ignore(); }
    } refusing;
    completions = 0;
    presenter.beginSheet(&refusing, nullptr, [&](int r) {
        response = r;
        ++completions;
    });
    refusing.close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(presenter.hasOpenSheet());
    // The sheet is still live and can be ended normally. The response still held the cancel of the
    // sheet before, so the OK can only come from this call.
    presenter.endSheet(&refusing, KPModalResponseOK);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(response, KPModalResponseOK);
}

// Where packages are files, Open chooses a package folder of an allowed type instead of
// entering it.
TEST(KPWidgetPresenter, TheOpenPanelChoosesAPackageFolderAsAFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString package = QDir(folder.path()).filePath(QStringLiteral("Shoot.kxdbb"));
    // The package is a real, empty directory; only its suffix, listed in allowedFileTypes, marks
    // it as something to choose.
    ASSERT_TRUE(QDir().mkpath(package));
    KPWidgetPresenter presenter;
    KPOpenPanelOptions options;
    options.allowedFileTypes = {QStringLiteral("kxdbb")};
    options.directory = folder.path();
    KPPanelResult result;
    bool answered = false;
    presenter.presentOpenPanel(options, nullptr, [&](const KPPanelResult& r) {
        // The result is copied out because the reference is only sure to be valid during the
        // callback.
        result = r;
        answered = true;
    });
    QFileDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible())
            dialog = found;
    }
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(package);
    // QFileDialog's accept is protected, so it is called by name through the meta-object, as if
    // Open had been pressed.
    QMetaObject::invokeMethod(dialog, "accept");
    QCoreApplication::processEvents();
    ASSERT_TRUE(answered);
    EXPECT_EQ(result.response, KPModalResponseOK);
    EXPECT_EQ(result.paths, QStringList{QFileInfo(package).absoluteFilePath()});
}
