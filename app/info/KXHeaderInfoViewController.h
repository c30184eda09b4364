#pragma once

#include "app/info/KXDictionaryKeyValuePair.h"
#include "app/info/KXInfoPanelOutlineView.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPViewController.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>

class KXSelectionController;
class XBHeaderInfo;
class KXHeaderInfoTreeModel;
class QAbstractItemModel;

// The "Header" pane of the clip information: the header metadata of the current clip version's
// clip and then of each of its sidecars, read-only, one file-name separator per file and a tree
// of name and value rows below it.
class KXHeaderInfoViewController : public KPViewController, public KXInfoPanelOutlineViewDelegate
{
    KP_OBJECT(KXHeaderInfoViewController)
public:
    // Over the selection controller given (the shared one when null).
    explicit KXHeaderInfoViewController(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXHeaderInfoViewController() override;
    QString nibName() const override { return QStringLiteral("KXHeaderInformationView"); }
    void viewDidLoad() override;

    KXInfoPanelOutlineView* outlineView() const;
    void setOutlineView(KXInfoPanelOutlineView* outline);
    // Two columns (name, value) over the shown pairs; built in one pass on each reload.
    QAbstractItemModel* treeModel() const;
    void setTreeModel(KXHeaderInfoTreeModel* model);
    const QList<KXDictionaryKeyValuePair::Ref>& metadataDictionaries() const { return mMetadataDictionaries; }

    void reloadData();
    // The pairs of a dictionary, sorted by display name; dictionaries become groups.
    static QList<KXDictionaryKeyValuePair::Ref> keyValuePairsForHeaderInfo(const XBHeaderInfo* headerInfo,
                                                                           const QVariantMap& dictionary);
    // A display name from a key: "reelName" → "Reel Name"; keys of 2 characters are only
    // capitalised.
    static QString displayNameForKey(const QString& key);

    QColor outlineViewBackgroundColor(KXInfoPanelOutlineView* outlineView) override;
    QColor outlineViewColorOfRowByItem(KXInfoPanelOutlineView* outlineView, const QModelIndex& item, int rowNumber) override;
    QString outlineViewTitleForSeparator(KXInfoPanelOutlineView* outlineView, const QVariant& separator) override;

private:
    // A decoded header with the metadata it was decoded from.
    struct DecodedHeader
    {
        QByteArray data;
        QString name;
        std::shared_ptr<XBHeaderInfo> header;
    };
    // The header of the owner's metadata, decoded again only when that metadata has changed.
    std::shared_ptr<XBHeaderInfo> headerInfoOf(const std::shared_ptr<class KXResourceOwner>& owner);
    void fillModel(const QVariantList& separators);
    KXSelectionController& selection() const;

    std::shared_ptr<KXSelectionController> mSelection;
    QPointer<KXInfoPanelOutlineView> mOutlineView;
    QPointer<KXHeaderInfoTreeModel> mModel;
    QList<KXDictionaryKeyValuePair::Ref> mMetadataDictionaries;
    KPKeyValueObservation mClipObservation;
    // The shown files' decoded headers by their metadata object: those of the last reload.
    QHash<const void*, DecodedHeader> mDecodedHeaders;
    QHash<const void*, DecodedHeader> mDecodingHeaders;
};
