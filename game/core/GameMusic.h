#pragma once
// Music: one song played through on an arcade board. Every tap plays the song's next note (the
// sequencer is locked on the music song); more taps than the song has notes finish it, and a
// finished song is stored among the user songs.

#include <string>

#include "game/core/GameArcade.h"

class GameMusic : public GameArcade {
public:
    static GameMusic* create();
    ~GameMusic() override;

    // The song this game plays: its length in notes, identity, stored name and score text.
    void setSong(int length, const std::string& key, const std::string& name, const std::string& score);

    void startGame() override;
    void afterTap(kite::KTSprite* tile) override;
    void failAt(const kite::KTPoint& point, const kite::KTColor3B& colour) override;

    int getSongLength() const { return m_songLength; }
    bool isSongFinished() const { return m_songFinished; }

private:
    GameMusic() = default;
    int m_songLength = 3000;
    bool m_songFinished = false;
    std::string m_songKey, m_songName, m_songScore;
};
