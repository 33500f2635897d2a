#pragma once
// The song sequencer: in the piano sound settings every accepted tap plays the next step of a
// song. Process-wide state (main thread only): the song catalogue (7 built-in songs, the
// player's own songs from the "music" property list in the writable directory, 34 catalogue
// songs), the per-song state kept in the settings store, the play order and the position in
// the current song. Also the tap and error sounds of every sound setting.
//
// A score is a string of the 42 note symbols of kNoteAlphabet, one step each; "(" symbols ")"
// is a chord, played in one step. Scores read from the player's file are checked: a song with
// an empty or malformed score, or whose name would write over another setting, is not loaded.

#include <string>
#include <vector>

namespace SongSequencer {

// The note symbols; symbol c plays the sample "sound" + c + ".m4a".
extern const char kNoteAlphabet[];
constexpr int kNoteSymbolCount = 42;
constexpr int kBuiltInSongCount = 7;
constexpr int kCatalogueSongCount = 34;
// The index of the first user song (and of the song the music mode plays).
constexpr int kFirstUserSong = 7;

// Song states kept in the settings store.
enum SongState { kSongOff = 0, kSongOn = 1, kSongLocked = 2, kSongBoughtOn = 3, kSongBoughtOff = 4 };

extern const char* const kBuiltInSongNames[kBuiltInSongCount];
extern const char* const kCatalogueSongNames[kCatalogueSongCount];

bool isNoteSymbol(char symbol);
// Non-empty, only note symbols and chords of at least one symbol, no nested or unclosed chord.
bool isValidScore(const std::string& score);
// A name that is empty, a built-in title, or one of the game's settings keys or key families
// ("SOUND", "kTC", "best_...", "song_01", ...): as a user song's state key it would overwrite
// that setting.
bool isReservedSongName(const std::string& name);

// Rebuilds the catalogue; the user songs are read from their file every time.
void buildSongCatalogue();
int songCount();
// "" outside the catalogue.
std::string songNameAt(int index);
std::string songScoreAt(int index);
// Built-in songs default to locked, the others to on; 0 outside the catalogue.
int songStateAt(int index);
// Not flushed; nothing outside the catalogue.
void setSongState(int index, int state);

// "kSoundSeqence": 1 plays the songs in random order, anything else in catalogue order.
int getSongSequenceMode();
void setSongSequenceMode(int mode);

// -2: the music-mode order (song 7 alone); -1: rebuild the order from the songs switched on
// (in random order when the sequence mode is 1); a song index: rebuild it the same way and
// stand just before that song, so that the next advanceSong(false) plays it from its first
// note (a song that is not switched on is ignored). Every call restarts the song position;
// other negative values only do that.
void buildPlayOrder(int arg);
// The song at the current entry; rebuilds the order first when the entry lies outside it.
// -1 when no song is switched on.
int currentSongIndex();
// Next song (lock false; at the end of the order the order is rebuilt), or the music mode's
// song 7 repeated (lock true).
void advanceSong(bool lock);

// Plays the current song's next step and returns its symbols (empty when nothing played).
std::string playNextNote();
// Plays "sound" + symbol + ".m4a"; anything but a note symbol plays nothing.
void playNoteSound(char symbol);
void playEffectIfSoundOn(const char* file);
// The tap sound of the sound mode: the song's next step (or a random note) in the piano
// modes, "touch.m4a" or "typewriter.wav" in the others, nothing when silent.
void playTapSound(bool nextNote);
void playErrorSound();
// In sound mode 1: preloads the 42 note samples and returns true.
bool preloadNoteSounds();
// Note samples, the catalogue, and an effects volume of at least 0.6.
void preloadGameSounds();

// Writes name -> score into the player's song file (replacing an entry of that name). A
// reserved name or an invalid score is refused (logged, false).
bool saveUserSong(const std::string& name, const std::string& score);
// With add false: takes the song at index 7 out of the catalogue when it is a user song (the
// music mode's song that was not played through). add true changes nothing.
void updateUserSongList(bool add, const std::string& text);
// Name and full path of the player's song file (in the writable folder).
constexpr char kUserSongFileName[] = "music";
std::string userSongFilePath();

// Inspection of the play state.
const std::vector<int>& playOrder();
int playPosition();
unsigned int notePosition();
bool isSongLocked();
// Back to the state at program start: no catalogue, the initial order of 34 zeros, the position
// outside it.
void resetState();

}  // namespace SongSequencer
