#pragma once
// KTScrollFeel: the scrolling feel shared by the extended table view and the extended scroll
// view. It is a plain member of its host (a scroll view) and works on the host's fields:
// resistance past the ends, inertia that slows harder in the bounce zone, eased programmatic
// scrolls (one at a time, tagged), extra top and bottom insets and two fading nine-slice scroll
// indicators. The two hosts differ only in the opacity an indicator fades in to and in the axis
// that resists.
//
// Ownership: the indicators are children of the host; the feel holds plain pointers.

#include <cstdint>

#include "base/KTGeometry.h"

namespace kite::extension {

class KTScrollView;
class KTScale9Sprite;

class KTScrollFeel {
public:
    // Which axis resists a drag past the ends.
    enum class Resistance {
        kVertical,         // always y (the table)
        kAlongDirection,   // y for vertical views, x for horizontal ones, none for both
    };
    static constexpr int kScrollActionTag = 723485398;
    static constexpr float kAnimatedDuration = 0.5f;

    KTScrollFeel(KTScrollView* host, uint8_t fadeInOpacity, Resistance resistance)
        : m_host(host), m_fadeInOpacity(fadeInOpacity), m_resistance(resistance) {}

    // The two indicators of "scroll_indicator.png", invisible, on the host at z 1. A missing
    // image leaves them null (logged); the indicator code then skips them.
    void createIndicators();

    // The host's limits with the insets.
    KTPoint minOffset();
    KTPoint maxOffset() const { return m_topInset; }
    bool isBusy() const { return m_decelerating || m_animating; }

    void setContentOffset(const KTPoint& offset, bool animated);
    // Stops an eased scroll still running, then eases to the offset.
    void setContentOffsetInDuration(const KTPoint& offset, float duration);
    void performedAnimatedScroll();
    void stoppedAnimatedScroll();
    // Eased scroll whose length follows the vertical distance (0.2 s to 1 s); not busy.
    void scrollToOffset(const KTPoint& offset);
    static float scrollDuration(float distanceY);
    void scrollToTop();
    void scrollToBottom();
    void scrollToLeft();
    void scrollToRight();
    void relocateContainer(bool animated);
    void deaccelerateScrolling();
    // The drag step slowed by the overshoot past the ends.
    KTPoint resist(KTPoint move);

    void updateIndicators();
    void showIndicators();
    void hideIndicators();

    // ---- fields ----
    KTPoint m_topInset;
    KTPoint m_bottomInset;
    KTPoint m_dragThreshold{10.0f, 10.0f};
    bool m_animating = false;
    bool m_decelerating = false;
    bool m_outOfBounds = false;
    KTScale9Sprite* m_horizontalIndicator = nullptr;
    KTScale9Sprite* m_verticalIndicator = nullptr;
    float m_decelerationRate = 0.95f;
    float m_stopSpeed = 1.0f;

private:
    void updateIndicator(KTScale9Sprite* indicator, bool vertical);
    void fadeIn(KTScale9Sprite* indicator);
    static void fadeOut(KTScale9Sprite* indicator);
    bool hasHorizontal() const;
    bool hasVertical() const;

    KTScrollView* m_host;
    uint8_t m_fadeInOpacity;
    Resistance m_resistance;
};

}  // namespace kite::extension
