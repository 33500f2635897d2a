/*
 * Plays an arcade game on one song and decides at the end how it is recorded. setSong() supplies
 * the length and texts, afterTap() raises the finished flag, and failAt() reads that flag to
 * choose the sub mode and tile colour. startGame() lowers the flag again.
 */
#include "game/core/GameMusic.h"

#include "game/core/Sharer.h"
#include "game/core/SongSequencer.h"
#include "game/core/UserData.h"
#include "game/core/AdsScoresDelegate.h"
#include "platform/KTUserDefault.h"

using namespace kite;

GameMusic* GameMusic::create() {
    auto* layer = new GameMusic();
    if (!layer->initArcade(0, 1)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

GameMusic::~GameMusic() { SongSequencer::buildSongCatalogue(); }

void GameMusic::setSong(int length, const std::string& key, const std::string& name, const std::string& score) {
    m_songLength = length;
    m_songKey = key;
    m_songName = name;
    m_songScore = score;
}

void GameMusic::startGame() {
    GameArcade::startGame();
    m_songFinished = false;
}

void GameMusic::afterTap(KTSprite* tile) {
    GameArcade::afterTap(tile);
    // A song of 200 notes is still unfinished at 200 taps and finishes at 201; the flag keeps
    // later taps from saving it again.
    if (m_taps > m_songLength && !m_songFinished) {
        m_songFinished = true;
        SongSequencer::saveUserSong(m_songName, m_songScore);
    }
}

void GameMusic::failAt(const KTPoint& point, const KTColor3B& colour) {
    (void)colour;
    if (adKind() == UserData::kAdPopUp) {
        AdsScoresDelegate::shared()->addPlayTime(static_cast<float>(gameClockSeconds() - m_gameStartTime));
    }
    if (!m_songFinished) SongSequencer::updateUserSongList(false, "");
    GameResult result;
    result.mode = kModeMusic;
    if (!m_songFinished) {
        result.subMode = 1;
    } else {
        KTUserDefault* store = KTUserDefault::sharedUserDefault();
        // The store holds just the last finished key: finishing A, then B, then A gives 1 for B
        // and for the second A, while A twice in a row gives 0 the second time.
        if (store->getStringForKey("music_finished", "") != m_songKey) {
            store->setStringForKey("music_finished", m_songKey);
            store->flush();
            result.subMode = 1;
        } else {
            result.subMode = 0;
        }
    }
    result.failedTileColour = m_songFinished ? TileColors[4] : TileColors[3];
    result.score = m_taps;
    result.failPosition = point;
    fillResult(result);
    GameLayer::finishGame(result);
}
