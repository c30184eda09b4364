#pragma once

#include "utilities/operations/ui/KUViewController.h"

#include <QList>
#include <QPointer>
#include <memory>

class KXFilePattern;
class QAbstractItemModel;
class QTableView;

// An editor of one stored list of file patterns (layout "KXFilePatternView": a table of
// pattern, comment and case sensitivity with add and remove buttons). Every insertion, removal
// and field edit stores the whole list under defaultsKey at once; destruction stores it too.
class KXFilePatternViewController : public KUViewController
{
    KP_OBJECT(KXFilePatternViewController)
public:
    KXFilePatternViewController();
    ~KXFilePatternViewController() override;
    QString nibName() const override { return QStringLiteral("KXFilePatternView"); }

    QList<std::shared_ptr<KXFilePattern>> filePatterns() const { return mFilePatterns; }
    QString defaultsKey() const { return mDefaultsKey; }
    // A new key loads the list stored under it.
    void setDefaultsKey(const QString& key);

    // Appends the stored list to the edited one.
    void loadDefaults();
    void saveDefaults();
    // Empties the list without storing, then loads the stored one.
    void reloadDefaults();
    // The edits of the table: each stores the list.
    void insertObjectInFilePatternsAtIndex(const std::shared_ptr<KXFilePattern>& pattern, qsizetype index);
    void removeObjectFromFilePatternsAtIndex(qsizetype index);

    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;

    // The table's model and view, set by the layout.
    QTableView* tableView() const;
    void setTableView(QTableView* table);
    QAbstractItemModel* filePatternsModel() const;

private:
    class Model;
    void insertPattern(const std::shared_ptr<KXFilePattern>& pattern, qsizetype index);
    void takePattern(qsizetype index);

    QList<std::shared_ptr<KXFilePattern>> mFilePatterns;
    QString mDefaultsKey;
    QPointer<QTableView> mTableView;
    QPointer<Model> mModel; // owned by the table view
    bool mLoading = false;
    bool mSavesEdits = true;
};

// The ingest pane (layout "KXPreferencesIngestView"): the single-file patterns and the ignore
// patterns of the ingest and offload scans, and a button that puts both back to the defaults.
class KXPreferencesIngestViewController : public KPViewController
{
    KP_OBJECT(KXPreferencesIngestViewController)
public:
    KXPreferencesIngestViewController();
    ~KXPreferencesIngestViewController() override;
    QString nibName() const override { return QStringLiteral("KXPreferencesIngestView"); }

    // Asks first; "Cancel" changes nothing.
    void resetToDefaultPatterns();

    std::shared_ptr<KXFilePatternViewController> singleFileViewController() const { return mSingleFileViewController; }
    void setSingleFileViewController(std::shared_ptr<KXFilePatternViewController> controller);
    std::shared_ptr<KXFilePatternViewController> ignoreViewController() const { return mIgnoreViewController; }
    void setIgnoreViewController(std::shared_ptr<KXFilePatternViewController> controller);

private:
    std::shared_ptr<KXFilePatternViewController> mSingleFileViewController;
    std::shared_ptr<KXFilePatternViewController> mIgnoreViewController;
};
