#pragma once

// What the centre browser offers the timeline controller: the index of the tab it shows (3 is
// the player's).
class KXMainBrowserViewProtocol
{
public:
    static constexpr int kPlayerTabIndex = 3;

    virtual ~KXMainBrowserViewProtocol() = default;
    virtual int tabViewIndex() const = 0;
    virtual void setTabViewIndex(int index) = 0;
};
