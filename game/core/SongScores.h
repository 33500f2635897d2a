#pragma once
// Score texts of the built-in songs (song indexes 0-6) and of the catalogue songs (the last 34 song indexes),
// in catalogue order, each a string of note symbols, "(" ... ")" for chords.
extern const char* const kBuiltInSongScores[7];
extern const char* const kCatalogueSongScores[34];
