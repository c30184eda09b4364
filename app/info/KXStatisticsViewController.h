#pragma once

#include "model/KXModelForward.h"
#include "utilities/operations/ui/KUViewController.h"

#include <QPointer>

class QLabel;

// Base of the statistics panes of the centre browser's statistics tab: the folder whose
// figures are shown and the refresh of those figures. This form shows the pane's title over
// its figures as lines of text; the figures of each kind of pane come with the panes.
class KXStatisticsViewController : public KUViewController
{
    KP_OBJECT(KXStatisticsViewController)
public:
    explicit KXStatisticsViewController(const QString& title = QString());
    ~KXStatisticsViewController() override;

    QString nibName() const override { return QStringLiteral("KXStatisticsView"); }
    QString title() const { return mTitle; }

    KXFolderRef currentFolder() const { return mCurrentFolder; }
    void setCurrentFolder(const KXFolderRef& folder) { mCurrentFolder = folder; }
    virtual void updateView();
    int updateCount() const { return mUpdates; }

    // The pane's lines of figures.
    QString figuresText() const;
    void setFiguresText(const QString& text);
    void setFiguresLabel(QLabel* label) { mFigures = label; }

private:
    QString mTitle;
    QString mFiguresText;
    KXFolderRef mCurrentFolder;
    QPointer<QLabel> mFigures;
    int mUpdates = 0;
};
