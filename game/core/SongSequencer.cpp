/*
 * Keeps the song catalogue and steps through one song at a time, a note or chord per accepted tap.
 * The catalogue is two parallel lists, names and scores, and the play order holds indices into
 * them, so buildSongCatalogue has to run before an order is built. playNextNote reads the symbol
 * at the current position and note; when the score is used up it calls advanceSong, which moves
 * along the order and has buildPlayOrder make a new one at its end. Song states live in the
 * settings store under keys derived from the index. The functions share one State object and take
 * no lock.
 */
#include "game/core/SongSequencer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/SimpleAudioEngine.h"
#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTString.h"
#include "game/core/GameRandom.h"
#include "game/core/ModeKeys.h"
#include "game/core/Sharer.h"
#include "game/core/SongScores.h"
#include "platform/KTAtomicFile.h"
#include "platform/KTFileUtils.h"
#include "platform/KTPlist.h"
#include "platform/KTUserDefault.h"

using namespace kite;
using kite::audio::SimpleAudioEngine;

namespace SongSequencer {

// 26 letters, 10 digits and 6 signs make the 42 of kNoteSymbolCount, which preloadNoteSounds uses
// as its loop bound. The parentheses must stay out of this set, because they delimit chords in a
// score.
const char kNoteAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789[]_-@^";

// These titles are also the store keys of the songs' states (see stateKey), so a renamed title
// loses the state saved for it.
const char* const kBuiltInSongNames[kBuiltInSongCount] = {
    "Ten Little Indians", "Oh! Susanna", "Humoresque", "The Entertainer", "Children Songs Mix", "Jasmine",
    "Prelude in C Major"};

// Their states are stored by place in this list, the first under "song_01", so inserting or
// reordering titles would attach saved states to other songs. Entry i goes with score i of
// kCatalogueSongScores. The escaped bytes are UTF-8.
const char* const kCatalogueSongNames[kCatalogueSongCount] = {
    "Moments musicaux", "Happy Birthday", "Gavotte", "AuldLangSyne", "Plasterer", "Turkish March", "Minuet",
    "A Long Time Ago", "Romance de Amor", "Moscow Nights", "Greensleeves", "Canon in D", "Wedding March",
    "Red River Valley", "Ode to joy", "Dance of the Little Swans", "F\xC3\xBCr Elise", "My Little Donkey",
    "Twinkle Twinkle Little Star", "Little Bee", "Cancan", "Two\xC2\xA0Tigers", "Jingle Bells", "Beethoven Virus",
    "Butterfly Lovers", "We wish you a merry Christmas", "Horse Race", "Radetzky March", "Trout",
    "Marcia Trionfale", "Water Fight", "Dance of the Golden Snake", "Happy New Year", "Spring Festival Overture"};

namespace {

// The spelling is part of the saved settings and is repeated in isReservedSongName; a change here
// would lose the stored mode.
const char kSequenceModeKey[] = "kSoundSeqence";
constexpr int kInitialOrderSize = 34;

// scores and names have the same length and share their index; order holds such indices.
struct State {
    std::vector<std::string> scores;
    std::vector<std::string> names;
    std::vector<int> order = std::vector<int>(kInitialOrderSize, 0);
    // Starts one past the last entry, so the placeholder zeros in order are not played:
    // playNextNote returns nothing, and currentSongIndex or advanceSong first builds a real order.
    int position = kInitialOrderSize;
    // Counts characters of the score, parentheses included, not steps.
    unsigned int note = 0;
    // While set, playNextNote starts the same song again at its end instead of advancing.
    bool locked = false;
};

State& state() {
    static State s;
    return s;
}

KTUserDefault* store() { return KTUserDefault::sharedUserDefault(); }

int soundMode() { return Sharer::sharedSharer()->getSoundMode(); }

// Derived from the catalogue size, so it needs no counter of its own: 43 songs less 7 and 34 gives
// 2. Before the catalogue is built the difference is negative and counts as 0.
int userSongCount() {
    const int count = static_cast<int>(state().scores.size()) - kBuiltInSongCount - kCatalogueSongCount;
    return count > 0 ? count : 0;
}

bool inCatalogue(int index) { return index >= 0 && index < static_cast<int>(state().scores.size()); }

// The position may be -1 (just before the first entry) or past the end, and the order may be
// empty, so this is checked before order is indexed.
bool positionInOrder() {
    const State& s = state();
    return s.position >= 0 && s.position < static_cast<int>(s.order.size());
}

// The store key of a song's state; empty outside the catalogue.
std::string stateKey(int index, int* defaultState) {
    if (!inCatalogue(index)) return std::string();
    // The catalogue songs start after the user songs. With 2 user songs that is index 9, so index
    // 9 gives "song_01" and index 42 gives "song_34". Numbering from this start keeps the keys
    // stable when user songs come or go.
    const int catalogueStart = kBuiltInSongCount + userSongCount();
    if (index < kBuiltInSongCount) {
        *defaultState = kSongLocked;
        return state().names[static_cast<size_t>(index)];
    }
    *defaultState = kSongOn;
    // A user song's state is stored under its bare name, which is why names that match other
    // settings have to be refused.
    if (index < catalogueStart) return state().names[static_cast<size_t>(index)];
    char key[32];
    std::snprintf(key, sizeof key, "song_%02d", index - catalogueStart + 1);
    return key;
}

// Searching backwards from position 0 can match only at the start of the text.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void addSong(const std::string& name, const std::string& score) {
    state().names.push_back(name);
    state().scores.push_back(score);
}

}  // namespace

// strchr also finds the terminating zero of the alphabet, so '\0' has to be ruled out first.
bool isNoteSymbol(char symbol) { return symbol != '\0' && std::strchr(kNoteAlphabet, symbol) != nullptr; }

// One pass that tracks whether a chord is open and how many notes it has. "A(CE)G" passes; "A()"
// fails on the empty chord, "(A(C" on the nested one and "A(C" on the chord still open at the end.
bool isValidScore(const std::string& score) {
    if (score.empty()) return false;
    bool inChord = false;
    int chordSize = 0;
    for (char c : score) {
        if (c == '(') {
            if (inChord) return false;
            inChord = true;
            chordSize = 0;
        } else if (c == ')') {
            if (!inChord || chordSize == 0) return false;
            inChord = false;
        } else if (isNoteSymbol(c)) {
            if (inChord) ++chordSize;
        } else {
            return false;
        }
    }
    return !inChord;
}

// Used both on loading and on saving, so a name accepted by one is accepted by the other. Titles
// of the catalogue songs are not refused, since their states are stored under "song_" keys.
bool isReservedSongName(const std::string& name) {
    if (name.empty()) return true;
    for (const char* title : kBuiltInSongNames) {
        if (name == title) return true;
    }
    // A settings key outside these names, the play-count keys and the prefixes below is not
    // protected, so a new one has to be added here.
    static const char* const kKeys[] = {
        "SOUND", "MUSIC", "kTC", "kSoundSeqence", "ENABLE_AD", "POP_AD_QUICKLY", "AUTO_LOGIN_KEY",
        "daily_best_date", "is_new_user", "NOTICES_KEY", "NEW_VERSION", "constLanguageTypeKey", "music_finished",
        "new_red_dot_show", "is_first_use_boost_start", "tiles_movement", "tap_animation", "SelectedColors",
        "The Dress Mode", "ad_classic", "ad_arcade", "ad_zen", "ad_rush", "ad_relay", "ad_arcade+"};
    for (const char* key : kKeys) {
        if (name == key) return true;
    }
    for (int index = 0; index < ModeKeys::kModeIndexCount; ++index) {
        if (name == ModeKeys::playsKey(index)) return true;
    }
    // Key families: bests, daily bests, try counts, tap counters, notice flags, catalogue song states.
    for (const char* prefix : {"best_", "new_daily_best_", "try_time_", "kTilesTap_", "NOTICE_VER_", "song_"}) {
        if (startsWith(name, prefix)) return true;
    }
    return false;
}

// Empty when the game has no folder of its own for this run.
std::string userSongFilePath() {
    const std::string folder = KTFileUtils::sharedFileUtils()->getWritablePath();
    // No separator is added, so the folder's path has to end with one.
    return folder.empty() ? folder : folder + kUserSongFileName;
}

// Clears both lists first, so a repeated call does not double the songs. The sequence of built-in,
// user and catalogue songs is what stateKey and kFirstUserSong rely on. The play order is not
// rebuilt here.
void buildSongCatalogue() {
    State& s = state();
    s.scores.clear();
    s.names.clear();
    for (int i = 0; i < kBuiltInSongCount; ++i) addSong(kBuiltInSongNames[i], kBuiltInSongScores[i]);

    const std::string path = userSongFilePath();
    if (KTFileUtils::sharedFileUtils()->isFileExist(path)) {
        KTDictionary* songs = KTDictionary::createWithContentsOfFile(path.c_str());
        KTDictElement* element = nullptr;
        KT_DICT_FOREACH(songs, element) {
            const std::string& name = element->getStringKey();
            // A value that is not a string gives null here and is then refused like a malformed
            // score.
            auto* score = dynamic_cast<KTString*>(element->getObject());
            if (isReservedSongName(name)) {
                engineLog("songs: the user song '%s' is not loaded: its name is taken by a setting", name.c_str());
            } else if (!score || !isValidScore(score->getString())) {
                engineLog("songs: the user song '%s' is not loaded: its score is empty or malformed", name.c_str());
            } else {
                addSong(name, score->getString());
            }
        }
    }

    for (int i = 0; i < kCatalogueSongCount; ++i) addSong(kCatalogueSongNames[i], kCatalogueSongScores[i]);
}

int songCount() { return static_cast<int>(state().scores.size()); }

std::string songNameAt(int index) { return inCatalogue(index) ? state().names[static_cast<size_t>(index)] : ""; }

std::string songScoreAt(int index) { return inCatalogue(index) ? state().scores[static_cast<size_t>(index)] : ""; }

// defaultState is what the store returns for a song whose state was never saved; stateKey sets it
// along with the key.
int songStateAt(int index) {
    int defaultState = kSongOff;
    const std::string key = stateKey(index, &defaultState);
    if (key.empty()) return kSongOff;
    return store()->getIntegerForKey(key.c_str(), defaultState);
}

void setSongState(int index, int songState) {
    int defaultState = kSongOff;
    const std::string key = stateKey(index, &defaultState);
    if (key.empty()) return;
    store()->setIntegerForKey(key.c_str(), songState);
}

int getSongSequenceMode() { return store()->getIntegerForKey(kSequenceModeKey, 0); }

void setSongSequenceMode(int mode) { store()->setIntegerForKey(kSequenceModeKey, mode); }

void buildPlayOrder(int arg) {
    State& s = state();
    if (arg == -2) {
        // The position before the only entry lets advanceSong(false) start song 7. The advance
        // after that runs past the end and builds the full order from the songs switched on.
        s.order.assign(1, kFirstUserSong);
        s.position = -1;
        s.note = 0;
        return;
    }
    if (arg >= -1) {
        std::vector<int> collected;
        for (int index = 0; index < songCount(); ++index) {
            const int songState = songStateAt(index);
            if (songState == kSongOn || songState == kSongBoughtOn) collected.push_back(index);
        }
        // The order grows with the songs switched on (user and bought songs can pass 34).
        s.order.clear();
        if (getSongSequenceMode() == 1) {
            // Draws without replacement, so each song appears exactly once: from {7, 9, 12} a draw
            // of 1 takes 9 and leaves {7, 12} for the next.
            while (!collected.empty()) {
                const size_t r = static_cast<size_t>(GameRandom::below(static_cast<int>(collected.size())));
                s.order.push_back(collected[r]);
                collected.erase(collected.begin() + static_cast<std::ptrdiff_t>(r));
            }
        } else {
            s.order = collected;
        }
        // A song to come next: the order stands just before it, so that the next game's
        // advance plays it from its first note. A song not in the order is ignored.
        s.position = -1;
        if (arg >= 0) {
            const auto at = std::find(s.order.begin(), s.order.end(), arg);
            // In the order {3, 8, 12}, asking for 8 finds entry 1 and sets the position to 0. For
            // the first entry the result is -1, which advanceSong accepts as a valid starting
            // point.
            if (at != s.order.end()) s.position = static_cast<int>(at - s.order.begin()) - 1;
        }
        s.note = 0;
        return;
    }
    s.position = -1;
    s.note = 0;
}

// A position of -1 counts as outside the order, so a call between buildPlayOrder and advanceSong
// builds the order again and drops the song chosen to come next.
int currentSongIndex() {
    State& s = state();
    if (!positionInOrder()) {
        buildPlayOrder(-1);
        s.position = 0;
    }
    if (!positionInOrder()) return -1;  // no song is switched on
    return s.order[static_cast<size_t>(s.position)];
}

void advanceSong(bool lock) {
    State& s = state();
    if (lock) {
        s.locked = true;
        // Replaces the whole order, so the songs switched on come back only when the order is next
        // rebuilt.
        s.order.assign(1, kFirstUserSong);
        s.note = 0;
        s.position = 0;
        return;
    }
    s.locked = false;
    const int old = s.position;
    s.position = old + 1;
    // -1 is allowed, as it steps to entry 0; anything lower is not. In an order of 3, position 2
    // steps to 3, which is past the end, so a new order starts at 0. If no song is on, that order
    // is empty and position 0 lies outside it, which callers must check.
    if (old < -1 || s.position >= static_cast<int>(s.order.size())) {
        buildPlayOrder(-1);
        s.position = 0;
    }
    s.note = 0;
}

// Handles the end of a song at the start of the following call: the last note leaves the position
// on the finished song, and the next tap both advances and plays the new song's first step.
std::string playNextNote() {
    State& s = state();
    if (!positionInOrder()) return std::string();
    int song = s.order[static_cast<size_t>(s.position)];
    size_t length = songScoreAt(song).size();
    if (s.note + 1 > length) {  // past the last symbol (an empty score always is)
        if (!s.locked) advanceSong(false);
        s.note = 0;
        // The advance may have rebuilt the order as empty.
        if (!positionInOrder()) return std::string();
        song = s.order[static_cast<size_t>(s.position)];
    }
    const std::string score = songScoreAt(song);
    length = score.size();
    // Also keeps the modulo below from dividing by zero.
    if (length == 0) return std::string();

    std::string played;
    size_t at = s.note % length;
    // In "A(CE)G" with note 1, the loop collects C and E, at ends on the ")" at 4, and note
    // becomes 5, so the next call plays G.
    if (score[at] == '(') {
        // A chord: every symbol up to ")" at once. An unclosed chord ends with the score.
        while (at + 1 < length && score[at + 1] != ')') {
            ++at;
            if (isNoteSymbol(score[at])) played += score[at];
        }
        if (at + 1 < length) ++at;  // stand on the ")"
    } else if (isNoteSymbol(score[at])) {
        played += score[at];
    }
    for (char symbol : played) playNoteSound(symbol);
    s.note = static_cast<unsigned int>(at + 1);
    return played;
}

// Does not look at the sound mode; playTapSound does that before a note is played.
void playNoteSound(char symbol) {
    if (!isNoteSymbol(symbol)) return;
    char file[16];
    std::snprintf(file, sizeof file, "sound%c.m4a", symbol);
    SimpleAudioEngine::sharedEngine()->playEffect(file, false);
}

void playEffectIfSoundOn(const char* file) {
    if (soundMode() > 0 && file) SimpleAudioEngine::sharedEngine()->playEffect(file, false);
}

// Modes 1 and 4 are the piano modes. The song moves on only there and only with nextNote true; in
// other modes its position stays put.
void playTapSound(bool nextNote) {
    switch (soundMode()) {
        case 1:
        case 4:
            if (nextNote) {
                playNextNote();
            } else {
                // A click of the screens: drawn from their own stream, so it never shifts a game's board.
                playNoteSound(static_cast<char>('A' + ScreenRandom::below(25)));
            }
            break;
        case 2:
            playEffectIfSoundOn("touch.m4a");
            break;
        case 3:
            playEffectIfSoundOn("typewriter.wav");
            break;
        default:
            break;
    }
}

void playErrorSound() {
    switch (soundMode()) {
        case 1:
        case 4:
            playEffectIfSoundOn("error_piano.m4a");
            break;
        case 2:
            playEffectIfSoundOn("error.m4a");
            break;
        case 3:
            playEffectIfSoundOn("error_typewriter.m4a");
            break;
        default:
            break;
    }
}

// False means that nothing was preloaded.
bool preloadNoteSounds() {
    if (soundMode() != 1) return false;
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    for (int i = 0; i < kNoteSymbolCount; ++i) {
        char file[16];
        std::snprintf(file, sizeof file, "sound%c.m4a", kNoteAlphabet[i]);
        audio->preloadEffect(file);
    }
    return true;
}

// The catalogue is built whatever the sound mode, since the mode can change later without another
// call.
void preloadGameSounds() {
    preloadNoteSounds();
    buildSongCatalogue();
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    // Only a volume below 0.5 is raised; 0.55, for example, stays as it is.
    if (audio->getEffectsVolume() < 0.5f) audio->setEffectsVolume(0.6f);
}

// Applies the same two checks as loading, then either edits the existing document or creates one
// with this single song. The catalogue in memory is unchanged until buildSongCatalogue runs again.
bool saveUserSong(const std::string& name, const std::string& score) {
    if (isReservedSongName(name)) {
        engineLog("songs: the song '%s' is not saved: its name is taken by a setting", name.c_str());
        return false;
    }
    if (!isValidScore(score)) {
        engineLog("songs: the song '%s' is not saved: its score is empty or malformed", name.c_str());
        return false;
    }
    // The player may keep this file by hand: whatever else it holds stays as written, and the
    // save goes through a link to the file it leads to, and the file keeps its mode.
    const std::string path = userSongFilePath();
    if (path.empty()) {
        engineLog("songs: the song '%s' is not saved: the game has no folder to keep it in", name.c_str());
        return false;
    }
    std::string contents;
    if (KTFileUtils::sharedFileUtils()->isFileExist(path)) {
        unsigned long size = 0;
        unsigned char* data = KTFileUtils::sharedFileUtils()->getFileData(path.c_str(), "rb", &size);
        // A null buffer skips the edit and counts as a failure. The size is passed on because the
        // data is raw bytes with no terminator to rely on.
        const bool updated =
            data && KTPlist::setStringInDocument(std::string(reinterpret_cast<const char*>(data), size), name, score,
                                                 &contents);
        delete[] data;
        if (!updated) {
            // Writing a new file would drop the songs it holds.
            engineLog("songs: '%s' cannot be read; the song '%s' is not saved", path.c_str(), name.c_str());
            return false;
        }
    } else {
        KTDictionary* songs = KTDictionary::create();
        songs->setObject(KTString::create(score), name);
        if (!KTPlist::serializeDictionary(songs, &contents)) return false;
    }
    // Through the folder held, only while it is the one the path was decided in.
    const KTHeldFolder folder = KTFileUtils::sharedFileUtils()->openWritableFolder();
    // The tests run left to right: the folder must be open before its path is compared, and
    // nothing is written unless both hold.
    if (!folder || folder.path() + kUserSongFileName != path ||
        !KTAtomicFile::write(folder.fd(), kUserSongFileName, contents.data(), contents.size(), false,
                             KTAtomicFile::ExistingMode::Keep)) {
        engineLog("songs: cannot write '%s'; the song '%s' is not saved", path.c_str(), name.c_str());
        return false;
    }
    return true;
}

// Without user songs index 7 is a catalogue song, which must stay, hence the count check. Removing
// an entry lowers the later indices by one; the play order is not adjusted and keeps the old
// numbering until it is rebuilt.
void updateUserSongList(bool add, const std::string&) {
    if (add || userSongCount() == 0) return;
    State& s = state();
    s.scores.erase(s.scores.begin() + kFirstUserSong);
    s.names.erase(s.names.begin() + kFirstUserSong);
}

// A reference to the live order, so later calls that rebuild it change what the caller sees.
const std::vector<int>& playOrder() { return state().order; }
int playPosition() { return state().position; }
unsigned int notePosition() { return state().note; }
bool isSongLocked() { return state().locked; }

void resetState() { state() = State(); }

}  // namespace SongSequencer
