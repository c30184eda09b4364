#pragma once

#include <QLineEdit>

class KXColorizedSearchField;

// Told when the search field takes the focus and, one event-loop turn after its editing ended,
// when it no longer has it. Both operations are optional.
class KXColorizedSearchFieldDelegate
{
public:
    virtual ~KXColorizedSearchFieldDelegate() = default;
    virtual void searchFieldWillBecomeFirstResponder(KXColorizedSearchField& field) { (void)field; }
    virtual void searchFieldWillResignFirstResponder(KXColorizedSearchField& field) { (void)field; }
};

// The browser's clip search field: white text on the field's own rounded drawing
// (KXColorizedSearchFieldCell), a clear button, and its delegate told of focus changes. Its
// action (the text changed or was cleared) is the textEdited signal.
class KXColorizedSearchField : public QLineEdit
{
public:
    explicit KXColorizedSearchField(QWidget* parent = nullptr);

    KXColorizedSearchFieldDelegate* searchDelegate() const { return mDelegate; }
    void setSearchDelegate(KXColorizedSearchFieldDelegate* delegate) { mDelegate = delegate; }

    // The field has the focus (its editor is itself).
    bool isFirstResponder() const;
    void checkFirstResponder();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    KXColorizedSearchFieldDelegate* mDelegate = nullptr;
};
