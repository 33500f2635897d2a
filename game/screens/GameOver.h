#pragma once
// The result screen that ends every round: a full-screen layer in the failed tile's colour
// with the mode and level, the result in very large type (a time, a speed or a count), the
// best line ("BEST" and the best, "NEW BEST" or "DAILY BEST"), and the buttons Share, Exit
// and Again. After its entrance the round's notes fly to the notes counter, every 50th round
// asks for a rating, and a record cheers. The Arcade+ level "The Dress" ends on its own layout.
//
// The screen only shows the round: the round's end (RoundRecord) has judged the result (the
// record's best kind), stored it and saved what the round earns, its taps and notes, before the
// screen is made. The game layer, its Classic finish and the continue screen create it; it is a
// child of the running scene at z 2 with tag 835.

#include <string>

#include "extensions/KTButton.h"
#include "game/core/GameResult.h"
#include "game/screens/PopupLayer.h"
#include "scene/KTLayer.h"

namespace kite {
class KTLabelTTF;
class KTNodeRGBA;
class KTSprite;
}  // namespace kite

class GameOver : public kite::KTLayerRGBA, public PopupDelegate, public kite::KTButtonDelegate, public BackKeyTarget {
public:
    // The screenshot every Share passes on, in the writable folder.
    static constexpr char kScreenshotName[] = "tonvale_shooter.jpg";
    enum Button { kShare = 0, kExit = 1, kAgain = 2 };

    static GameOver* createWithResult(const GameResult& result);

    // The entrance after a failed round (the creator placed the screen at the fail position):
    // after the delay the full-screen ad rule, then the screen grows to the centre in 0.5 s,
    // then the reward, rating and cheer step.
    void animateIn(float delay);
    // The row of Share, Exit and Again, once; a record makes Share (Again in the dress layout)
    // pulse. A second call only starts the pulse when none runs.
    void addMenuButtons();
    // The full-screen ad decision of the result screen.
    void showInterstitialIfDue();
    // The reward flight (the notes were credited at the round's end), the rating question
    // every 50 rounds, the record's cheer.
    void afterEntrance();

    // Escape: Exit, as when it is tapped.
    void goBack() override;
    // The buttons' targets.
    void onShareButton(kite::KTObject* sender);
    void onExitButton(kite::KTObject* sender);
    void onAgainButton(kite::KTObject* sender);
    void onResultPromotion(kite::KTObject* sender);
    // Pressed and released feedback of the three buttons.
    void onButtonPressed(kite::KTButton* button) override;
    void onButtonReleased(kite::KTButton* button) override;
    // The rating questions.
    void onPopupButton(PopupLayer* popup, int buttonTag) override;

    // The first time: the next frame, as the player sees it, saved as "tonvale_shooter.jpg" by
    // a worker (KTFrameCapture); the path is set once the file is written, in a later frame.
    // Every time: a white flash over everything (after the frame is read) and the camera sound.
    // True when the picture is written or being written.
    bool captureScreenshot();
    // Whether the first capture's file is still being written.
    bool isScreenshotPending() const { return m_screenshotPending; }
    // The share text of this result.
    std::string shareText() const;
    // Tests make the screenshot's save fail.
    static void setScreenshotFailsForTesting(bool fails);

    void onExit() override;

    // For inspection.
    const GameResult& getResult() const { return m_result; }
    bool hasRecordMark() const { return m_recordMark; }
    bool isDressLayout() const { return m_dress; }
    kite::KTSprite* getBackground() const { return m_background; }
    kite::KTLabelTTF* getTitleLabel() const { return m_titleLabel; }
    kite::KTLabelTTF* getSubtitleLabel() const { return m_subtitleLabel; }
    kite::KTLabelTTF* getResultLabel() const { return m_resultLabel; }
    kite::KTLabelTTF* getBestLabel() const { return m_bestLabel; }
    kite::KTLabelTTF* getProductLabel() const { return m_productLabel; }
    kite::KTLabelTTF* getVersionLabel() const { return m_versionLabel; }
    kite::KTLabelTTF* getNotesLabel() const { return m_notesLabel; }
    kite::KTNodeRGBA* getNotesCounter() const { return m_notesCounter; }
    kite::KTNodeRGBA* getRewardFlight() const { return m_flight; }
    kite::KTButton* getButton(int tag) const;
    const std::string& getScreenshotPath() const { return m_screenshotPath; }

private:
    GameOver() = default;
    bool init() override;
    void applyResult(const GameResult& result);

    void setModeTitles(int mode, int level, bool dress);
    void setResultText(const std::string& text);
    void setBestText(const std::string& text, bool mark);
    void setColours(const kite::KTColor3B& failedTile);
    void showClassicResult(int level, float seconds);
    void showTimedResult(bool lowerIsBetter, float value);
    void showSpeedResult(int level, const kite::KTColor3B& colour, float speed);
    void showCountResult(int mode, int level, int score, const kite::KTColor3B& colour, bool dress);
    void applyDressLayout();
    void startPulse();
    void setButtonsEnabled(bool enabled);
    void grantNotes();
    void onNotesArrived();
    void removeSelfFromScene();
    kite::KTLabelTTF* textLabel(const std::string& text, float size, float maxWidth);
    void shareResult();
    void flash();
    void onScreenshotSaved(const std::string& path, bool saved);

    GameResult m_result;
    int m_mode = 6;
    int m_level = -1;
    std::string m_titleText;
    kite::KTColor3B m_ink{0, 0, 0};
    kite::KTSprite* m_background = nullptr;  // children of the screen, or of its container
    kite::KTNode* m_container = nullptr;
    kite::KTLabelTTF* m_titleLabel = nullptr;
    kite::KTLabelTTF* m_subtitleLabel = nullptr;
    kite::KTLabelTTF* m_resultLabel = nullptr;
    kite::KTLabelTTF* m_bestLabel = nullptr;
    kite::KTLabelTTF* m_productLabel = nullptr;
    kite::KTLabelTTF* m_versionLabel = nullptr;
    kite::KTLabelTTF* m_notesLabel = nullptr;
    kite::KTNodeRGBA* m_notesCounter = nullptr;
    kite::KTNodeRGBA* m_flight = nullptr;
    bool m_dress = false;
    bool m_recordMark = false;
    bool m_screenshotTaken = false;
    bool m_screenshotPending = false;
    bool m_shareWhenSaved = false;
    bool m_notesGranted = false;
    std::string m_screenshotPath;  // empty until a screenshot was saved
};
