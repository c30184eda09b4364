#pragma once

#include <QString>
#include <QWidget>

// A titled section separator: the information outline's separator bar (bezel mode 0) across
// the view. Setting an equal title again does not redraw.
class KXActivityInfoSeparatorView : public QWidget
{
public:
    explicit KXActivityInfoSeparatorView(QWidget* parent = nullptr);

    QString title() const { return mTitle; }
    void setTitle(const QString& title);
    static constexpr bool isFlipped() { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString mTitle;
};
