#pragma once
// Lining up a node's children (a number next to its icon, a row of buttons), and the two hooks
// of the optional post-game panel (ScreenTag::kPostGamePanel).

namespace kite {
class KTNode;
}
class GameLayer;

// Places the children side by side in order, centred on the node's origin (y reset to 0), and
// returns their total width: the sum of their shown widths (width x x scale) and the padding
// between them. A node without children returns -padding. Children are expected to have the
// default anchor (0.5, 0.5).
float alignChildrenHorizontally(kite::KTNode* node, float padding);
// The same one above the other, the first at the top (x reset to 0); returns the total height.
float alignChildrenVertically(kite::KTNode* node, float padding);

// Shows the post-game panel: hides the banner, sets its label (tag 88) to the notes balance,
// resumes its timers and actions and reports "abtest_atable_show".
void showAbTestTable(kite::KTNode* table);
// Called when a game starts; nothing to do.
void abTestGameStarted(GameLayer* layer);
