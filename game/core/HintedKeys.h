#pragma once
// Settings keys made of interface texts (the mode titles under which older versions kept
// bests) that were written while the language tables held invisible line-break hints: U+2060
// (word joiner) and U+200B (zero-width space). The tables hold their texts as written now, so
// such a key is no longer the text the game looks up; its value moves to the key as written.

#include <string>

namespace HintedKeys {

// `text` without its word joiners and zero-width spaces.
std::string withoutBreakHints(std::string text);

// Moves the value of every stored key that holds a hint and whose plain form is a text of some
// language's table (or an English mode title) to the key without them; any other key, a name
// the player gave among them, stays exactly as stored. When the plain key holds a value
// already, the better of the two stays where the key is a mode title of some language (the
// lower positive time of "Classic Mode", the higher speed of "Rush Mode", the higher count of
// the others); for any other text the value already under the plain key stays. The moved keys
// are gone afterwards, so this does its work once. Flushes when something changed; returns the
// number of keys moved.
int bringForward();

}  // namespace HintedKeys
