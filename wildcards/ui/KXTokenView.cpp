/*
 * Connects a token field, a preview line and a tree of wildcards to one pattern text. Text becomes
 * tokens through the shared KXTokenParser, the field holds them as its object value, and
 * stringValue() joins them again with "$". Edits are gathered by schedule() and delivered by one
 * timer, which refreshes the preview before it tells the delegate. The tree reads the categories
 * stored in the view, and its rows leave as plain keys that readFromPasteboard() can parse.
 * Outlets must be set before awakeFromNib() runs, which create() takes care of.
 */
#include "wildcards/ui/KXTokenView.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPClock.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPasteboard.h"
#include "wildcards/KXTokenParser.h"
#include "wildcards/KXWildcardRegistry.h"
#include "wildcards/ui/KXTokenFieldCell.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

KP_REGISTER_ABSTRACT_CLASS(KXTokenView, KPViewController);

namespace {

// The position in this list is the model's column number, so the order must match the header
// titles in LibraryModel. The delegate receives these strings as column names.
const QStringList kKXTokenViewColumns{QStringLiteral("token"), QStringLiteral("example"), QStringLiteral("availability")};

// Callers take a null result to mean that the object is not a token.
KXTokenRef kxTokenOf(const QVariant& object)
{
    return kpObjectFromValue<KXToken>(object);
}

QVariant kxTokenValue(const KXTokenRef& token)
{
    return kpObjectValue(token);
}

// Builds the widgets in code and hands them over through setOutlets(). The subview has no parent
// yet; awakeFromNib() puts it into the container. An owner of another class gets null and no
// widgets are made.
QWidget* kxBuildTokenView(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXTokenView*>(&owner);
    if (!controller)
        return nullptr;
    auto* subview = new QWidget;
    auto* layout = new QVBoxLayout(subview);
    auto* field = new KPTokenField(subview);
    field->setObjectName(QStringLiteral("inputField"));
    auto* previewLabel = new QLabel(QStringLiteral("Preview:"), subview);
    auto* preview = new QLineEdit(subview);
    preview->setObjectName(QStringLiteral("previewField"));
    preview->setReadOnly(true);
    auto* outline = new QTreeView(subview);
    outline->setObjectName(QStringLiteral("librayOutlineView"));
    outline->setDragEnabled(true);
    // Several rows can be selected, but writeItemsToPasteboard() accepts a drag only when it comes
    // down to one row.
    outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outline->setDragDropMode(QAbstractItemView::DragOnly);
    layout->addWidget(field);
    layout->addWidget(previewLabel);
    layout->addWidget(preview);
    layout->addWidget(outline, 1);
    controller->setOutlets(subview, field, preview, outline);
    return subview;
}

// The name must stay equal to the one create() passes to KPLayouts::load().
const KPLayoutRegistration kxTokenViewLayout("KXTokenView", kxBuildTokenView);

} // namespace

// The library: categories at the root, their wildcards below.
class KXTokenView::LibraryModel : public QAbstractItemModel
{
public:
    explicit LibraryModel(KXTokenView& view, QObject* parent) : QAbstractItemModel(parent), mView(view) {}

    // A wildcard's index carries its category's row + 1 as internal id; a category's is 0.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        if (!parent.isValid())
            return row >= 0 && row < mView.mWildcardCategories.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
        // The tree has two levels, so nothing lies below a wildcard.
        if (parent.internalId() != 0)
            return {};
        const auto& wildcards = mView.mWildcardCategories[parent.row()]->wildcards();
        // The + 1 keeps 0 free for categories. Wildcards of the category in row 2 carry id 3, from
        // which parent() gets row 2 back.
        return row >= 0 && row < wildcards.size() ? createIndex(row, column, quintptr(parent.row() + 1)) : QModelIndex();
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        // Parents are made in column 0, the only column for which rowCount() reports children.
        return createIndex(int(child.internalId() - 1), 0, quintptr(0));
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        if (!parent.isValid())
            return int(mView.mWildcardCategories.size());
        if (parent.internalId() != 0 || parent.column() != 0)
            return 0;
        return int(mView.mWildcardCategories[parent.row()]->wildcards().size());
    }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return int(kKXTokenViewColumns.size()); }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QStringList titles{QStringLiteral("Wildcard"), QStringLiteral("Example"), QStringLiteral("Availability")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles.size())
            return titles[section];
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ForegroundRole))
            return {};
        // An index beyond the list gives an empty name instead of failing.
        const QString column = kKXTokenViewColumns.value(index.column());
        // A category shows its name in the first column and leaves the others blank.
        if (index.internalId() == 0) {
            if (role != Qt::DisplayRole)
                return {};
            return column == QLatin1String("token") ? QVariant(mView.mWildcardCategories[index.row()]->name()) : QVariant();
        }
        const KXWildcardRef wildcard = wildcardAt(index);
        if (role == Qt::ForegroundRole) {
            if (!mView.mDelegate || column == QLatin1String("token"))
                return {};
            // The delegate judges tokens, not wildcards, so a token is parsed from the key for
            // each request. An invalid colour becomes an empty value, which leaves the choice to
            // the view.
            const QColor color = mView.mDelegate->tokenViewColorForToken(
                mView, KXTokenParser::sharedParser().tokenForString(wildcard->key()), column);
            return color.isValid() ? QVariant(color) : QVariant();
        }
        // The readable name is for display only; a drag writes the key.
        if (column == QLatin1String("token"))
            return wildcard->humanReadableKey();
        if (!mView.mDelegate)
            return {};
        const KXTokenRef token = KXTokenParser::sharedParser().tokenForString(wildcard->key());
        if (column == QLatin1String("example"))
            return mView.mDelegate->tokenViewStringForToken(mView, token);
        // Only "availability" is left at this point.
        return mView.mDelegate->tokenViewStatusTextForToken(mView, token);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Category rows can be selected but not dragged.
        if (index.internalId() != 0)
            flags |= Qt::ItemIsDragEnabled;
        return flags;
    }
    QStringList mimeTypes() const override { return {KPPasteboard::mimeTypeForType(KPPasteboardTypeString)}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        // A pasteboard of its own keeps the drag from overwriting another one's contents. A null
        // result makes Qt start no drag, and otherwise the caller owns the returned data.
        auto pasteboard = KPPasteboard::pasteboardWithUniqueName();
        if (!mView.writeItemsToPasteboard(indexes, *pasteboard))
            return nullptr;
        return pasteboard->makeMimeData();
    }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    KXWildcardRef wildcardAt(const QModelIndex& index) const
    {
        // Null for a category, which is how a drag of a category row gets refused.
        if (!index.isValid() || index.internalId() == 0)
            return nullptr;
        const auto& wildcards = mView.mWildcardCategories[int(index.internalId() - 1)]->wildcards();
        return index.row() < wildcards.size() ? wildcards[index.row()] : nullptr;
    }
    void reset()
    {
        // The base class tells attached views to drop their indexes and read everything again.
        beginResetModel();
        endResetModel();
    }

private:
    KXTokenView& mView;
};

// The library's wildcard names are drawn as tokens; the hide of the view delivers a pending
// notification.
class KXTokenView::Filter : public QStyledItemDelegate
{
public:
    Filter(KXTokenView& view, QObject* parent) : QStyledItemDelegate(parent), mView(view) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Without a token cell, as for categories and the other two columns, the standard drawing
        // takes over.
        std::unique_ptr<KXTokenFieldCell> cell = mView.dataCellForColumn(kKXTokenViewColumns.value(index.column()), index);
        if (!cell) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QString title = index.data().toString();
        // The 12 points match the 6-point title margins at both ends of a token. A title 60 wide
        // gives a token of 72, but in a column 50 wide it is cut to 48.
        const QRectF frame(option.rect.left() + 1, option.rect.top() + 1,
                           std::min<double>(option.fontMetrics.horizontalAdvance(title) + 12.0, option.rect.width() - 2),
                           option.rect.height() - 2);
        cell->setFont(option.font);
        // No widget is passed, because drawToken() would then replace the row's font with the
        // widget's.
        cell->drawToken(*painter, frame, title, option.state.testFlag(QStyle::State_Selected), false,
                        option.widget ? option.widget->devicePixelRatioF() : 1.0, nullptr);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            mView.viewWillHide();
        return QStyledItemDelegate::eventFilter(watched, event);
    }

private:
    KXTokenView& mView;
};

// The cell is made here because the token field is later given a bare pointer to it.
KXTokenView::KXTokenView() : mFieldCell(std::make_unique<KXTokenFieldCell>()) {}

// The steps depend on each other: the container must exist before loading, and loading fills the
// outlets that awakeFromNib() uses. If loading fails, the destructor runs on a view that was never
// awakened, so it must cope with unset members.
std::unique_ptr<KXTokenView> KXTokenView::create()
{
    std::unique_ptr<KXTokenView> view(new KXTokenView);
    auto* container = new QWidget;
    view->setView(container);
    if (!KPLayouts::load(QStringLiteral("KXTokenView"), *view) || !view->mSubview)
        return nullptr;
    view->awakeFromNib();
    return view;
}

// Everything that could call back into this object is cut off before the widgets go: the observer,
// the timer and the field's delegate. The filter is removed before the container is deleted so
// that a hide during deletion doesn't reach viewWillHide(). Cell and filter are members and
// outlive this body, so the widgets' bare pointers to them stay valid while the widgets are
// destroyed.
KXTokenView::~KXTokenView()
{
    KPNotificationCenter::defaultCenter().removeObserver(mOptionObserver);
    KPClock::current().cancel(mTicket);
    if (mInputField)
        mInputField->setDelegate(nullptr);
    if (QWidget* container = isViewLoaded() ? view() : nullptr) {
        container->removeEventFilter(mFilter.get());
        delete container;
    }
}

// The outlets are kept in QPointers, which turn null when a widget is deleted elsewhere. The
// parent widgets own them, not this object.
void KXTokenView::setOutlets(QWidget* subview, KPTokenField* inputField, QLineEdit* previewField, QTreeView* outline)
{
    mSubview = subview;
    mInputField = inputField;
    mPreviewField = previewField;
    mLibrayOutlineView = outline;
}

void KXTokenView::awakeFromNib()
{
    QWidget* container = view();
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mSubview);
    mInputField->setDelegate(this);
    mInputField->setTokenPainter(mFieldCell.get());
    // Registered without a particular sender, so changes to tokens of other views arrive too;
    // tokenDidChangeOption() sorts them out.
    mOptionObserver = KPNotificationCenter::defaultCenter().addObserver(
        KXTokenDidChangeOptionNotification, nullptr,
        [this](const KPNotification& notification) { tokenDidChangeOption(notification); }, this);
    const KXWildcardRegistry& registry = KXWildcardRegistry::sharedProvider();
    mWildcards = registry.allWildcards();
    // Must be filled before the model is attached below, since the model reads this list directly.
    mWildcardCategories = registry.allWildcardCategories();
    mFilter = std::make_unique<Filter>(*this, nullptr);
    container->installEventFilter(mFilter.get());
    auto* model = new LibraryModel(*this, mLibrayOutlineView);
    mLibrayOutlineView->setModel(model);
    // Qt doesn't take ownership of an item delegate, so mFilter keeps it alive. The model belongs
    // to the outline as its child.
    mLibrayOutlineView->setItemDelegate(mFilter.get());
    mLibrayOutlineView->expandAll();
    mLibrayOutlineView->header()->resizeSection(0, 180);
    updatePreview();
    // Queued, so it runs on a later pass of the event loop. With the container as context, Qt
    // drops the call if the container is deleted first.
    QMetaObject::invokeMethod(
        container, [this] { setupDelayed(); }, Qt::QueuedConnection);
}

void KXTokenView::setupDelayed()
{
    mLibrayOutlineView->setFocus();
    mLibrayOutlineView->viewport()->update();
}

QList<KXTokenRef> KXTokenView::tokens() const
{
    QList<KXTokenRef> tokens;
    if (!mInputField)
        return tokens;
    // Objects that are not tokens are skipped, so positions here can differ from those in the
    // field.
    for (const QVariant& object : mInputField->objectValue())
        if (const KXTokenRef token = kxTokenOf(object))
            tokens.append(token);
    return tokens;
}

QString KXTokenView::stringValue() const
{
    const QList<KXTokenRef> all = tokens();
    QString pattern;
    for (qsizetype i = 0; i < all.size(); ++i) {
        pattern += all[i]->optionString();
        // Option strings "a" and "b" give "a$b" when the last token is a literal and "a$b$" when
        // it is recognized. Without the closing "$" a last wildcard would read the same as plain
        // text.
        if (i + 1 < all.size() || all[i]->recognized())
            pattern += QLatin1Char('$');
    }
    return pattern;
}

// Needs a live input field. The preview is refreshed directly instead of through schedule(), so
// this call queues no notification for the delegate.
void KXTokenView::setStringValue(const QString& pattern)
{
    QVariantList objects;
    // Empty pieces are kept: "a$b$" gives "a", "b" and an empty third piece, and each one goes
    // through the parser.
    for (const QString& piece : pattern.split(QLatin1Char('$')))
        objects.append(representedObjectForEditingString(*mInputField, piece));
    mInputField->setObjectValue(objects);
    updatePreview();
}

QString KXTokenView::attributedStringValue() const
{
    QString text;
    // Display strings are joined without "$", so the result can't be split back into tokens.
    for (const KXTokenRef& token : tokens())
        text += token->displayString();
    return text;
}

QString KXTokenView::clipboardStringForTokens(const QList<KXTokenRef>& tokens)
{
    QString text;
    // Unlike in stringValue(), a last literal is closed too: "a" and "b" always give "a$b$".
    for (const KXTokenRef& token : tokens)
        text += token->optionString() + QLatin1Char('$');
    return text;
}

void KXTokenView::updatePreview()
{
    // Cleared here, so a direct call also settles a preview that was waiting for the timer.
    mPendingPreview = false;
    QString preview;
    for (const KXTokenRef& token : tokens()) {
        // The delegate supplies the text for recognized tokens; without a delegate they add
        // nothing, while literals still show.
        if (token->recognized()) {
            if (mDelegate)
                preview += mDelegate->tokenViewStringForToken(*this, token);
        } else {
            preview += token->displayString();
        }
    }
    if (mPreviewField)
        mPreviewField->setText(preview);
}

void KXTokenView::notifyDelegate()
{
    // Cleared before the call, so that a change reported from inside the delegate's callback is
    // queued afresh instead of being wiped out. Without a delegate the pending change is dropped.
    mPendingNotify = false;
    if (mDelegate)
        mDelegate->tokenViewDidChangeStringValue(*this, stringValue());
}

// Requests add up and never cancel each other: a preview-only request after typing leaves the
// notification pending.
void KXTokenView::schedule(bool preview, bool notify)
{
    mPendingPreview = mPendingPreview || preview;
    mPendingNotify = mPendingNotify || notify;
    // One timer, armed by the first change and not by later ones; each call reads the pattern then.
    if (mTicket)
        return;
    // Changes at 0, 0.05 and 0.09 s lead to a single delivery at about 0.1 s.
    mTicket = KPClock::current().schedule(0.1, false, [this] {
        // Reset before delivering, because a nonzero ticket means that a timer is armed; a change
        // made during delivery can then start a new one.
        mTicket = 0;
        deliverPending();
    });
}

void KXTokenView::deliverPending()
{
    // The flags are checked separately, since either may have been settled by a direct call while
    // the timer was running.
    if (mPendingPreview)
        updatePreview();
    if (mPendingNotify)
        notifyDelegate();
}

void KXTokenView::controlTextDidChange()
{
    schedule(true, true);
}

void KXTokenView::tokenDidChangeOption(const KPNotification& notification)
{
    // The sender is matched by address against the tokens now in this field; a token of another
    // view, or one already removed, is ignored.
    bool ours = false;
    for (const KXTokenRef& token : tokens())
        ours = ours || token.get() == notification.object;
    if (!ours)
        return;
    // Ends the editing in the token field.
    if (mPreviewField)
        mPreviewField->setFocus(Qt::OtherFocusReason);
    // Editing ends before the delegate is told, so that stringValue() is read from the finished
    // field.
    if (mInputField)
        mInputField->endEditing();
    notifyDelegate();
    // Asks for the preview only, as the delegate has just been told.
    schedule(true, false);
}

void KXTokenView::viewWillHide()
{
    // Only the notification is brought forward. An armed timer keeps running and delivers the
    // preview.
    if (mPendingNotify)
        notifyDelegate();
}

bool KXTokenView::writeItemsToPasteboard(const QModelIndexList& items, KPPasteboard& pasteboard) const
{
    QList<QModelIndex> rows;
    for (const QModelIndex& item : items) {
        // Qt passes one index for each selected column, so a single row arrives as up to three
        // indexes. Mapping them to column 0 makes duplicates comparable.
        const QModelIndex row = item.siblingAtColumn(0);
        if (!rows.contains(row))
            rows.append(row);
    }
    if (rows.size() != 1 || !mLibrayOutlineView)
        return false;
    // The cast relies on awakeFromNib() having given the outline a LibraryModel.
    const auto* model = static_cast<const LibraryModel*>(mLibrayOutlineView->model());
    const KXWildcardRef wildcard = model->wildcardAt(rows.first());
    if (!wildcard)
        return false;
    pasteboard.declareTypes({KPPasteboardTypeString}, this);
    // The bare key is written, without the "$" that clipboardStringForTokens() appends.
    return pasteboard.setString(wildcard->key(), KPPasteboardTypeString);
}

std::unique_ptr<KXTokenFieldCell> KXTokenView::dataCellForColumn(const QString& column, const QModelIndex& item) const
{
    // An internal id of 0 marks a category row.
    if (column != QLatin1String("token") || !item.isValid() || item.internalId() == 0)
        return nullptr;
    return std::make_unique<KXTokenFieldCell>();
}

QVariantList KXTokenView::shouldAddObjects(KPTokenField&, const QVariantList& objects, qsizetype index)
{
    KXTokenRef previous;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const KXTokenRef token = kxTokenOf(objects[i]);
        if (!token)
            continue;
        // Numbering continues from the insertion point: three tokens added at 5 get 5, 6 and 7. An
        // object that is not a token still uses up its number.
        token->setIndex(quint64(index + i));
        // Links each added token to the next one, passing over objects that are not tokens. The
        // changes reach the field through the shared tokens; the list itself is returned as it
        // came.
        if (previous)
            previous->setSuccessor(token);
        previous = token;
    }
    return objects;
}

QVariant KXTokenView::representedObjectForEditingString(KPTokenField&, const QString& editingString)
{
    return kxTokenValue(KXTokenParser::sharedParser().tokenForString(editingString));
}

QString KXTokenView::displayStringForRepresentedObject(KPTokenField&, const QVariant& object)
{
    const KXTokenRef token = kxTokenOf(object);
    // An object that is not a token falls back to its own text.
    return token ? token->displayString() : object.toString();
}

QString KXTokenView::editingStringForRepresentedObject(KPTokenField&, const QVariant& object)
{
    const KXTokenRef token = kxTokenOf(object);
    return token ? token->editingString() : object.toString();
}

bool KXTokenView::hasMenuForRepresentedObject(KPTokenField&, const QVariant& object)
{
    const KXTokenRef token = kxTokenOf(object);
    return token && token->hasMenu();
}

QMenu* KXTokenView::menuForRepresentedObject(KPTokenField& field, const QVariant& object)
{
    const KXTokenRef token = kxTokenOf(object);
    // Checked again here, so the method can be called without asking hasMenuForRepresentedObject()
    // first.
    if (!token || !token->hasMenu())
        return nullptr;
    auto* menu = new QMenu(&field);
    // The menu must not keep a token alive. If the token is gone by the time an entry is chosen,
    // lock() gives null and nothing happens.
    const std::weak_ptr<KXToken> target = token;
    for (const KXTokenMenuItem& item : token->menu()) {
        if (item.isSeparator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.title);
        action->setCheckable(true);
        action->setChecked(item.marked);
        // Copied because the handler runs long after the loop's item is gone.
        const qint64 tag = item.tag;
        QObject::connect(action, &QAction::triggered, menu, [target, tag] {
            if (const KXTokenRef chosen = target.lock())
                chosen->changeOption(tag);
        });
    }
    return menu;
}

int KXTokenView::styleForRepresentedObject(KPTokenField&, const QVariant& object)
{
    const KXTokenRef token = kxTokenOf(object);
    // Literals and objects that are not tokens are shown as plain text; only recognized tokens get
    // the capsule style.
    return token && token->recognized() ? DefaultTokenStyle : PlainTextTokenStyle;
}

bool KXTokenView::writeRepresentedObjects(KPTokenField&, const QVariantList& objects, KPPasteboard& pasteboard)
{
    QList<KXTokenRef> written;
    for (const QVariant& object : objects)
        if (const KXTokenRef token = kxTokenOf(object))
            written.append(token);
    // Objects that are not tokens are left out. With none remaining, an empty text is written and
    // the result is still true.
    pasteboard.declareTypes({KPPasteboardTypeString}, this);
    pasteboard.setData(clipboardStringForTokens(written).toUtf8(), KPPasteboardTypeString);
    return true;
}

QVariantList KXTokenView::readFromPasteboard(KPTokenField&, KPPasteboard& pasteboard)
{
    if (pasteboard.availableTypeFromArray({KPPasteboardTypeString}).isEmpty())
        return {};
    QVariantList objects;
    // Pasted text and dragged library keys are both parsed here, so a drag needs no format of its
    // own.
    for (const KXTokenRef& token :
         KXTokenParser::sharedParser().tokensForString(pasteboard.stringForType(KPPasteboardTypeString)))
        objects.append(kxTokenValue(token));
    return objects;
}

void KXTokenView::tokenFieldTextDidChange(KPTokenField&)
{
    controlTextDidChange();
}

void KXTokenView::tokenFieldDidEndEditing(KPTokenField&)
{
    // A pending change is told now rather than 0.1 s later: the delegate must not miss it.
    if (mPendingNotify || mPendingPreview) {
        KPClock::current().cancel(mTicket);
        // Cancelling alone is not enough: with a stale ticket schedule() would return early and
        // later changes would never be delivered.
        mTicket = 0;
        deliverPending();
    }
}

// This and the other outlet getters return null once the widget has been deleted.
QTreeView* KXTokenView::librayOutlineView() const
{
    return mLibrayOutlineView;
}

KPTokenField* KXTokenView::inputField() const
{
    return mInputField;
}

QLineEdit* KXTokenView::previewField() const
{
    return mPreviewField;
}

QWidget* KXTokenView::subview() const
{
    return mSubview;
}
