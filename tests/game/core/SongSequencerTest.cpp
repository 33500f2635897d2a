/*
 * Tests the song player behind the tap sounds: a catalogue is built, the songs switched on form a
 * play order, and each tap plays the next step of the current song. SongSequencer is a namespace
 * with shared state, so buildSongCatalogue normally comes first, and advanceSong or buildPlayOrder
 * then settles which song the taps read. Built-in songs have the indexes 0 to 6, the player's
 * songs start at 7 and the 34 catalogue songs follow. Song states live in the store, and m_sound
 * records the sounds asked for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "game/core/SongScores.h"
#include "game/core/SongSequencer.h"
#include "tests/game/GameDataTest.h"

using namespace kite;
namespace songs = SongSequencer;

namespace {
class SongSequencerTest : public test::GameDataTest {
protected:
    // Writes the player's song file: name -> score, in this order.
    void writeUserSongs(const std::vector<std::pair<std::string, std::string>>& entries) {
        // The order of entries matters, as user songs take their indexes from 7 on in file order.
        // Build the catalogue after this call, or it will not hold these songs.
        KTDictionary* file = KTDictionary::create();
        for (const auto& entry : entries) file->setObject(KTString::create(entry.second), entry.first);
        ASSERT_TRUE(file->writeToFile(songs::userSongFilePath().c_str()));
    }
    // Every catalogue song off but the given ones.
    void onlyOn(const std::vector<int>& on) {
        // Needs a built catalogue, since it runs over songCount(). It writes a state for each
        // song, so built-in songs lose their locked state as well.
        for (int i = 0; i < songs::songCount(); ++i) {
            const bool wanted = std::find(on.begin(), on.end(), i) != on.end();
            songs::setSongState(i, wanted ? songs::kSongOn : songs::kSongOff);
        }
    }
    // Each entry is what one tap returned: a single symbol, the notes of a chord without their
    // brackets, or an empty string when there was nothing to play.
    std::vector<std::string> tap(int count) {
        std::vector<std::string> steps;
        for (int i = 0; i < count; ++i) steps.push_back(songs::playNextNote());
        return steps;
    }
    void setSoundMode(int mode) { Sharer::sharedSharer()->setSoundMode(mode); }
};

TEST_F(SongSequencerTest, AFreshStoreLocksTheBuiltInSongsAndOrdersTheRest) {
    writeUserSongs({{"Mine", "MOQ"}, {"Yours", "QOM"}});
    songs::buildSongCatalogue();
    // 43 songs in all: the user songs sit at 7 and 8, and the catalogue runs from 9 to 42.
    ASSERT_EQ(songs::songCount(), 7 + 2 + 34);
    EXPECT_EQ(songs::songNameAt(0), "Ten Little Indians");
    EXPECT_EQ(songs::songNameAt(7), "Mine");
    EXPECT_EQ(songs::songNameAt(8), "Yours");
    EXPECT_EQ(songs::songNameAt(9), "Moments musicaux");
    // The two bytes are a no-break space in UTF-8, so the same name typed with an ordinary space
    // does not match.
    EXPECT_EQ(songs::songNameAt(30), "Two\xC2\xA0Tigers");
    EXPECT_EQ(songs::songScoreAt(9), kCatalogueSongScores[0]);
    EXPECT_EQ(songs::songScoreAt(2), kBuiltInSongScores[2]);
    // Locked songs stay out of the play order, which is why the order expected further down begins
    // at 7.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(songs::songStateAt(i), songs::kSongLocked) << i;
    for (int i = 7; i < songs::songCount(); ++i) EXPECT_EQ(songs::songStateAt(i), songs::kSongOn) << i;

    // Catalogue songs keep their state under "song_NN"; user songs under their names.
    songs::setSongState(9, songs::kSongBoughtOff);
    // The number is the index less the first catalogue index, plus one: 9 - 9 + 1 = 1 here, and 42
    // - 9 + 1 = 34 below. It stays the same however many user songs come before it.
    EXPECT_EQ(store()->getIntegerForKey("song_01", -1), songs::kSongBoughtOff);
    songs::setSongState(8, songs::kSongOff);
    EXPECT_EQ(store()->getIntegerForKey("Yours", -1), songs::kSongOff);
    songs::setSongState(42, songs::kSongOff);
    EXPECT_EQ(store()->getIntegerForKey("song_34", -1), songs::kSongOff);

    // The 35th index after the user songs lies beyond the catalogue.
    EXPECT_EQ(songs::songStateAt(9 + 34), 0);
    EXPECT_EQ(songs::songStateAt(-1), 0);
    songs::setSongState(9 + 34, songs::kSongOn);
    // A write beyond the end has to be dropped; otherwise the store would gain a key for a song
    // that does not exist.
    EXPECT_EQ(store()->getIntegerForKey("song_35", -1), -1);

    // The three songs switched off above are put back, so that the order covers every index from 7
    // up.
    for (int i : {8, 9, 42}) songs::setSongState(i, songs::kSongOn);
    songs::advanceSong(false);  // the first game after start-up
    std::vector<int> expected;
    for (int i = 7; i < songs::songCount(); ++i) expected.push_back(i);
    EXPECT_EQ(songs::playOrder(), expected);
    EXPECT_EQ(songs::currentSongIndex(), 7);
}

TEST_F(SongSequencerTest, ChordsPlayInOneStepAndTheNextTapStartsTheNextSong) {
    writeUserSongs({{"Steps", "AB(CD)E"}, {"Next", "QR"}});
    songs::buildSongCatalogue();
    onlyOn({7, 8});
    songs::advanceSong(false);
    // The first song has four steps, so the fifth tap moves on to "QR" by itself, without a call
    // to advanceSong.
    EXPECT_EQ(tap(6), (std::vector<std::string>{"A", "B", "CD", "E", "Q", "R"}));
    // The chord is one step but two sounds, so six taps play seven files.
    EXPECT_EQ(m_sound->played,
              (std::vector<std::string>{"soundA.m4a", "soundB.m4a", "soundC.m4a", "soundD.m4a", "soundE.m4a",
                                        "soundQ.m4a", "soundR.m4a"}));
    // The end of the order rebuilds it and starts again.
    EXPECT_EQ(tap(1), (std::vector<std::string>{"A"}));
}

TEST_F(SongSequencerTest, RandomOrderPlaysEverySongOnceBeforeRebuilding) {
    songs::buildSongCatalogue();
    // Sequence mode 1 shuffles the songs; mode 0 keeps them in index order.
    songs::setSongSequenceMode(1);
    // -1 asks for no particular song; the next game then starts at entry 0 of the new order.
    songs::buildPlayOrder(-1);
    std::vector<int> order = songs::playOrder();
    ASSERT_EQ(order.size(), 34u);
    std::set<int> distinct(order.begin(), order.end());
    EXPECT_EQ(distinct.size(), 34u);
    // Without user songs the catalogue lies at 7 to 40, and the locked songs 0 to 6 must not turn
    // up in the shuffle.
    EXPECT_EQ(*distinct.begin(), 7);
    EXPECT_EQ(*distinct.rbegin(), 40);

    std::vector<int> visited;
    songs::advanceSong(false);  // the first game: entry 0
    for (int game = 0; game < 34; ++game) {
        visited.push_back(songs::currentSongIndex());
        // Entry 0 was taken before the loop, so 33 more steps reach the last entry; a 34th would
        // already shuffle again.
        if (game < 33) songs::advanceSong(false);
    }
    EXPECT_EQ(visited, order);
    songs::advanceSong(false);  // past the end: a new shuffle
    EXPECT_EQ(songs::playPosition(), 0);
    // A new shuffle may come in another sequence, so only the set of songs is compared.
    EXPECT_EQ(std::set<int>(songs::playOrder().begin(), songs::playOrder().end()), distinct);
}

TEST_F(SongSequencerTest, ASongIndexRebuildsTheOrderSoThatTheNextGamePlaysThatSong) {
    writeUserSongs({{"Mine", "MO"}, {"Yours", "QR"}});
    songs::buildSongCatalogue();
    // A bought song that is on joins the play order, though it is one of the built-in songs that
    // start locked.
    songs::setSongState(3, songs::kSongBoughtOn);
    for (int sequence : {0, 1}) {
        SCOPED_TRACE(sequence);
        songs::setSongSequenceMode(sequence);
        // Halfway through another song, with song 8 switched off since the order was built.
        songs::buildPlayOrder(-1);
        songs::advanceSong(false);
        // Moves the note position to 1, so that the 0 expected below shows that the next game
        // really starts the song anew.
        tap(1);
        songs::setSongState(8, songs::kSongOff);
        songs::buildPlayOrder(3);
        const std::vector<int>& order = songs::playOrder();
        // The order is made from the present states, so song 8 is gone, and the wanted song takes
        // its one place instead of being added a second time.
        EXPECT_EQ(std::count(order.begin(), order.end(), 8), 0);
        EXPECT_EQ(std::count(order.begin(), order.end(), 3), 1);
        songs::advanceSong(false);  // the next game starts
        EXPECT_EQ(songs::currentSongIndex(), 3);
        EXPECT_EQ(songs::notePosition(), 0u);
        // The second pass needs song 8 on again, or switching it off would prove nothing there.
        songs::setSongState(8, songs::kSongOn);
    }
    // A song that is not switched on: the order is rebuilt and starts at its first entry.
    songs::setSongSequenceMode(0);
    // Song 0 is still locked, so it cannot be played next. The first song that is on is 3, the
    // bought one.
    songs::buildPlayOrder(0);
    songs::advanceSong(false);
    EXPECT_EQ(songs::currentSongIndex(), 3);
    EXPECT_EQ(songs::playOrder().size(), 1u + 2u + 34u);
}

TEST_F(SongSequencerTest, MusicModeRepeatsSongSeven) {
    writeUserSongs({{"Mine", "MO"}});
    songs::buildSongCatalogue();
    // True locks the player onto song 7, here the only user song. The order shrinks to that one
    // entry, so the end of "MO" leads back to its own start.
    songs::advanceSong(true);
    EXPECT_TRUE(songs::isSongLocked());
    EXPECT_EQ(songs::playOrder(), std::vector<int>{7});
    EXPECT_EQ(tap(5), (std::vector<std::string>{"M", "O", "M", "O", "M"}));

    // -2 rebuilds the one-song order and leaves the position at -1, one before its first entry.
    songs::buildPlayOrder(-2);
    EXPECT_EQ(songs::playOrder(), std::vector<int>{7});
    EXPECT_EQ(songs::playPosition(), -1);
}

TEST_F(SongSequencerTest, AgainContinuesTheSongAndANewGameStartsTheNext) {
    writeUserSongs({{"Long", "ABCDEFGHIJKLMNOP"}, {"Other", "QRS"}});
    songs::buildSongCatalogue();
    onlyOn({7, 8});
    // In mode 1 a tap sound follows the song and moves its position; the modes 0, 2 and 3 leave
    // the position alone.
    setSoundMode(1);
    songs::advanceSong(false);
    // Ten taps play A to J and leave the position at 10, so K is due next.
    for (int i = 0; i < 10; ++i) songs::playTapSound(true);
    songs::playTapSound(false);  // leaving a game: a random note, the position stays
    EXPECT_EQ(songs::notePosition(), 10u);
    // "Again": the layer starts again without advancing.
    EXPECT_EQ(songs::playNextNote(), "K");
    // From the level list: the next song's first step.
    songs::advanceSong(false);
    EXPECT_EQ(songs::playNextNote(), "Q");
}

TEST_F(SongSequencerTest, TapAndErrorSoundsOfEverySoundMode) {
    writeUserSongs({{"Mine", "MOQ"}});
    songs::buildSongCatalogue();
    songs::advanceSong(false);
    // A null tap sound marks the silent mode, for which the expected list stays empty.
    struct Case {
        int mode;
        const char* tap;
        const char* error;
    } cases[] = {{2, "touch.m4a", "error.m4a"}, {3, "typewriter.wav", "error_typewriter.m4a"}, {0, nullptr, nullptr}};
    for (const Case& c : cases) {
        setSoundMode(c.mode);
        // The recorder keeps adding to its list, so each case has to start from an empty one.
        m_sound->played.clear();
        songs::playTapSound(true);
        songs::playErrorSound();
        std::vector<std::string> expected;
        if (c.tap) expected = {c.tap, c.error};
        EXPECT_EQ(m_sound->played, expected) << c.mode;
        EXPECT_EQ(songs::notePosition(), 0u);  // no song position moves
    }
    // These two modes share the piano error sound, and both answer a tap outside the song with a
    // random note.
    for (int mode : {1, 4}) {
        setSoundMode(mode);
        m_sound->played.clear();
        songs::playErrorSound();
        songs::playTapSound(false);
        ASSERT_EQ(m_sound->played.size(), 2u);
        EXPECT_EQ(m_sound->played[0], "error_piano.m4a");
        const std::string random = m_sound->played[1];
        // A name such as "soundM.m4a" has ten characters with the note at index 5. The note is
        // random, so only its range can be checked.
        EXPECT_TRUE(random.size() == 10 && random[5] >= 'A' && random[5] <= 'Y') << random;
    }
}

TEST_F(SongSequencerTest, PreloadingByMode) {
    setSoundMode(4);
    // Mode 4 also plays note sounds, but loads none of them ahead, and the false result says so.
    EXPECT_FALSE(songs::preloadNoteSounds());
    EXPECT_TRUE(m_sound->preloaded.empty());
    setSoundMode(1);
    m_sound->volume = 0.3f;
    songs::preloadGameSounds();
    // One file for each note symbol: 26 letters, 10 digits and 6 signs make 42.
    ASSERT_EQ(m_sound->preloaded.size(), 42u);
    EXPECT_EQ(m_sound->preloaded.front(), "soundA.m4a");
    EXPECT_EQ(m_sound->preloaded.back(), "sound^.m4a");
    // 0.3 is raised to 0.6, while the 0.5 set further down is kept, so 0.6 is not a floor applied
    // on every call.
    EXPECT_FLOAT_EQ(m_sound->volume, 0.6f);
    // The test never builds the catalogue itself; preloading the game sounds brings the 7 built-in
    // and 34 catalogue songs with it.
    EXPECT_EQ(songs::songCount(), 41);
    m_sound->volume = 0.5f;
    songs::preloadGameSounds();
    EXPECT_FLOAT_EQ(m_sound->volume, 0.5f);
}

TEST_F(SongSequencerTest, ThePlayOrderGrowsWithTheSongsSwitchedOn) {
    std::vector<std::pair<std::string, std::string>> mine;
    for (int i = 0; i < 5; ++i) mine.push_back({"Song " + std::to_string(i), "M"});
    writeUserSongs(mine);
    songs::buildSongCatalogue();
    // The built-in songs start locked, so they have to be switched on one by one before the order
    // can hold the whole catalogue.
    for (int i = 0; i < 7; ++i) songs::setSongState(i, songs::kSongBoughtOn);
    songs::buildPlayOrder(-1);
    // All 46 songs are on, so the order must be able to outgrow the 41 songs that come with the
    // game.
    ASSERT_EQ(songs::playOrder().size(), 7u + 5u + 34u);
    songs::buildPlayOrder(0);
    std::vector<int> visited;
    for (size_t game = 0; game < songs::playOrder().size(); ++game) {
        visited.push_back(songs::currentSongIndex());
        songs::advanceSong(false);
    }
    // The walk ends at index 45, and the check after it shows that no song was met twice on the
    // way.
    EXPECT_EQ(visited.back(), songs::songCount() - 1);
    EXPECT_EQ(std::set<int>(visited.begin(), visited.end()).size(), visited.size());
}

TEST_F(SongSequencerTest, WithNoSongSwitchedOnNothingPlays) {
    songs::buildSongCatalogue();
    onlyOn({});
    // With no song to choose, the order stays empty and the index is -1. Taps must notice this and
    // return an empty string instead of reading an entry.
    songs::advanceSong(false);
    EXPECT_TRUE(songs::playOrder().empty());
    EXPECT_EQ(songs::currentSongIndex(), -1);
    EXPECT_EQ(tap(3), (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(m_sound->played.empty());
    // Song 5 is off, so naming it changes nothing: the order remains empty and the next tap
    // silent.
    songs::buildPlayOrder(5);
    EXPECT_EQ(songs::playNextNote(), "");
}

TEST_F(SongSequencerTest, RemovingTheMusicSongKeepsNamesAndScoresTogether) {
    writeUserSongs({{"First", "MOQ"}, {"Second", "QOM"}});
    songs::buildSongCatalogue();
    // Takes away the user song at index 7 and closes the gap. Names, scores and states have to
    // move down together, or "Second" would play the score of "First".
    songs::updateUserSongList(false, "");
    EXPECT_EQ(songs::songCount(), 7 + 1 + 34);
    EXPECT_EQ(songs::songNameAt(7), "Second");
    EXPECT_EQ(songs::songScoreAt(7), "QOM");
    EXPECT_EQ(songs::songNameAt(8), "Moments musicaux");
    EXPECT_EQ(songs::songStateAt(8), songs::kSongOn);
    songs::updateUserSongList(false, "");
    songs::updateUserSongList(false, "");  // no user song left: the catalogue stays whole
    EXPECT_EQ(songs::songCount(), 41);
    EXPECT_EQ(songs::songNameAt(7), "Moments musicaux");
    // 41 is one past the last index; both getters answer with an empty string instead of reading
    // beyond their lists.
    EXPECT_EQ(songs::songNameAt(41), "");
    EXPECT_EQ(songs::songScoreAt(41), "");
}

TEST(SongScoresFormat, ValidScores) {
    for (const char* score : {"A", "AB(CD)E", "(A)", "^@-_][9", "(ABC)(D)"}) EXPECT_TRUE(songs::isValidScore(score)) << score;
    // Refused are an empty score, chords that are open, empty or nested, a stray closing bracket,
    // and characters that are no note symbols, such as a space, a line break or a small letter.
    for (const char* score : {"", "(", "A(B", "A)", "()", "((A))", "AB C", "a", "A\nB", "(A(B))", "sound"}) {
        EXPECT_FALSE(songs::isValidScore(score)) << score;
    }
}

TEST_F(SongSequencerTest, UserSongsThatWouldOverwriteSettingsOrCannotPlayAreNotLoaded) {
    // A user song's state is stored under its bare name, so a song called "SOUND" would overwrite
    // the sound setting as soon as it was switched off. The last entries have harmless names but
    // unplayable scores; "Kept" alone passes both tests.
    writeUserSongs({{"SOUND", "M"}, {"kTC", "M"}, {"best_arcade", "M"}, {"song_01", "M"}, {"Jasmine", "M"},
                    {"rush_played", "M"}, {"The Dress Mode", "M"}, {"", "M"}, {"Empty", ""},
                    {"Open chord", "AB(CD"}, {"Lowercase", "abc"}, {"Kept", "MOQ"}});
    songs::buildSongCatalogue();
    EXPECT_EQ(songs::songCount(), 7 + 1 + 34);
    EXPECT_EQ(songs::songNameAt(7), "Kept");
    songs::setSongState(7, songs::kSongOff);
    // Writes a state for each remaining song, which would reach a setting if one of the refused
    // names had been loaded.
    for (int i = 8; i < songs::songCount(); ++i) songs::setSongState(i, songs::kSongOff);
    EXPECT_EQ(store()->getIntegerForKey("SOUND", -1), -1);  // the sound setting was never touched
    EXPECT_EQ(Sharer::sharedSharer()->getSoundMode(), 1);

    const std::string before = test::readFile(songs::userSongFilePath());
    // Saving applies the same rules as loading, for the name as well as the score, and reports a
    // refusal with false.
    EXPECT_FALSE(songs::saveUserSong("SOUND", "MOQ"));
    EXPECT_FALSE(songs::saveUserSong("Ten Little Indians", "MOQ"));
    EXPECT_FALSE(songs::saveUserSong("New", "M(O"));
    EXPECT_EQ(test::readFile(songs::userSongFilePath()), before);  // the file is left as it was
}

TEST_F(SongSequencerTest, SavedSongsJoinTheCatalogueWhenItIsRebuilt) {
    // This test has written no song file, so the first save has to work without one.
    EXPECT_TRUE(songs::saveUserSong("Played through", "MOQRT"));
    EXPECT_TRUE(songs::saveUserSong("Second", "QQ"));
    // The song file keeps the mode the player gave it.
    std::filesystem::permissions(songs::userSongFilePath(), std::filesystem::perms(0644));
    EXPECT_TRUE(songs::saveUserSong("Played through", "TRQOM"));  // replaces the entry
    EXPECT_EQ(std::filesystem::status(songs::userSongFilePath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
    songs::buildSongCatalogue();
    EXPECT_EQ(songs::songCount(), 7 + 2 + 34);
    // Saving a song again moves it behind the others, so "Second" now comes before "Played
    // through".
    EXPECT_EQ(songs::songNameAt(7), "Second");
    EXPECT_EQ(songs::songNameAt(8), "Played through");
    EXPECT_EQ(songs::songScoreAt(8), "TRQOM");

    // A damaged song file is not replaced by one that would drop its songs.
    writeFile("data/tonvale/music", "damaged");
    EXPECT_FALSE(songs::saveUserSong("Third", "M"));
    EXPECT_EQ(test::readFile(songs::userSongFilePath()), "damaged");
}

TEST_F(SongSequencerTest, SavingASongKeepsWhatThePlayerWroteInTheirSongFile) {
    // A song file kept by hand in a folder of the player's, linked in, readable by others.
    writeFile("home/dotfiles/music",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!-- my tunes, keep sorted -->\n"
              "<plist version=\"1.0\">\n<dict>\n"
              "  <!-- learnt in June -->\n"
              "  <key>Old</key><string>MOQ</string>\n"
              "  <key>Tags</key><array><string>calm</string></array>\n"
              "</dict>\n</plist>\n");
    std::filesystem::permissions(path("home/dotfiles/music"), std::filesystem::perms(0644));
    // The song path is only a link to the player's real file. A save that put a new file at this
    // path would break the link and leave the real file without the new song.
    std::filesystem::create_symlink(path("home/dotfiles/music"), songs::userSongFilePath());

    // The characters <, & and > have a meaning in XML, so the name must be escaped in the file and
    // still read back unchanged.
    ASSERT_TRUE(songs::saveUserSong("New <&>", "QQ"));
    ASSERT_TRUE(songs::saveUserSong("Old", "TRQOM"));
    EXPECT_TRUE(std::filesystem::is_symlink(songs::userSongFilePath()));
    const std::string written = test::readFile(path("home/dotfiles/music"));
    // Both comments and the array entry are nothing the game uses, so a file written afresh from
    // the songs alone would lose them.
    for (const char* kept : {"<!-- my tunes, keep sorted -->", "<!-- learnt in June -->", "<key>Tags</key>",
                             "<string>calm</string>", "<plist version=\"1.0\">"}) {
        EXPECT_NE(written.find(kept), std::string::npos) << kept << "\n" << written;
    }
    // The old score would stand directly before its closing tag, so finding "MOQ<" would mean that
    // the earlier entry is still there beside the new one.
    EXPECT_EQ(written.find("MOQ<"), std::string::npos) << written;
    EXPECT_EQ(std::filesystem::status(path("home/dotfiles/music")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));

    songs::buildSongCatalogue();
    ASSERT_EQ(songs::songCount(), 7 + 2 + 34);  // the array is no song
    EXPECT_EQ(songs::songNameAt(7), "New <&>");
    EXPECT_EQ(songs::songScoreAt(7), "QQ");
    EXPECT_EQ(songs::songNameAt(8), "Old");  // a song saved again moves last
    EXPECT_EQ(songs::songScoreAt(8), "TRQOM");
}

}  // namespace
