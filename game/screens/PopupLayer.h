#pragma once
// A modal message with a title and one or two buttons. This build keeps a plain stand-in: it
// records what was asked for (the last popup shown, for the tests and the log) and adds an
// empty layer with that tag to the running scene.

#include <string>

#include "scene/KTLayer.h"

class PopupDelegate {
public:
    virtual ~PopupDelegate() = default;
    virtual void onPopupButton(int tag) = 0;
};

class PopupLayer : public kite::KTLayer {
public:
    // cancel may be null: one button.
    static PopupLayer* create(const char* title, const char* message, const char* cancel, const char* ok,
                              PopupDelegate* delegate);
    // Sets the tag and adds the popup to the running scene above everything else.
    static void show(PopupLayer* popup, int tag);

    const std::string& getTitle() const { return m_title; }
    const std::string& getMessage() const { return m_message; }
    const std::string& getOkText() const { return m_ok; }

    // What the last shown popup said; cleared by resetRecord.
    static int shownCount();
    static const std::string& lastTitle();
    static const std::string& lastMessage();
    static void resetRecord();

private:
    std::string m_title, m_message, m_cancel, m_ok;
    PopupDelegate* m_delegate = nullptr;
};
