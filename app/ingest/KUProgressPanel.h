#pragma once

#include "platform/ui/KPResponder.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// A window-modal progress panel (layout "KUProgressPanel"): a message, an informative text and
// a running busy indicator, a bar (style 0) or a spinner (style 1). Shown with open().
class KUProgressPanel : public QDialog
{
public:
    explicit KUProgressPanel(QWidget* parent = nullptr);
    // A new panel each call, owned by the caller; null when the layout cannot be loaded.
    static KUProgressPanel* progressPanel(QWidget* parent = nullptr);

    QLabel* messageTextField() const;
    void setMessageTextField(QLabel* field);
    QLabel* informativeTextField() const;
    void setInformativeTextField(QLabel* field);
    QWidget* progressIndicator() const;
    void setProgressIndicator(QWidget* indicator);

    QString messageText() const;
    void setMessageText(const QString& text);
    QString informativeText() const;
    void setInformativeText(const QString& text);
    unsigned indicatorStyle() const;
    void setIndicatorStyle(unsigned style);
    // A push button at the panel's lower right (a "Stop" for work that can end between items).
    QPushButton* addButton(const QString& title);

private:
    QPointer<QLabel> mMessageTextField;
    QPointer<QLabel> mInformativeTextField;
    QPointer<QWidget> mProgressIndicator;
};

// Loads the layout "KUProgressPanel" with itself as owner; logs when it cannot.
class KUProgressPanelLoader : public KPResponder
{
    KP_OBJECT(KUProgressPanelLoader)
public:
    explicit KUProgressPanelLoader(QWidget* parent = nullptr);
    // Null when the layout could not be loaded; handed over to the caller.
    KUProgressPanel* progressPanel() const { return mProgressPanel; }
    void setProgressPanel(KUProgressPanel* panel) { mProgressPanel = panel; }

private:
    QPointer<KUProgressPanel> mProgressPanel;
};
