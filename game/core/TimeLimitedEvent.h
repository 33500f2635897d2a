#pragma once
// The arcade family's view of the time-limited event. Until the event itself is built this is
// a disabled event: it never runs, decorates nothing and marks no game. The arcade layer asks
// only through these calls, so the event can replace this file without touching the modes.

class GameLayer;
namespace kite {
class KTSprite;
}

namespace TimeLimitedEvent {
// True while an event runs (never, for now).
inline bool isRunning() { return false; }
// A game of the arcade family started scrolling.
inline void onGameStarted(GameLayer*) {}
// A dark tile was tapped: the event may look for a decoration on it.
inline void onTileTapped(GameLayer*, kite::KTSprite*) {}
// The game was continued: the event's decorations are cleared.
inline void onContinued(GameLayer*) {}
}  // namespace TimeLimitedEvent
