#include "game/services/LinuxServices.h"

#include <cjson/cJSON.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "game/core/LocalizedString.h"
#include "game/core/ModeKeys.h"
#include "game/core/Sharer.h"
#include "game/services/FakeAdNetwork.h"
#include "game/core/ScreensDelegate.h"
#include "game/services/Helper.h"
#include "game/services/InternalDelegate.h"
#include "game/services/JsonLine.h"
#include "game/services/JsonText.h"
#include "game/services/PlatformFolder.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTDesktop.h"
#include "platform/KTFileUtils.h"
#include "platform/KTImage.h"
#include "platform/KTSettingsFile.h"
#include "scene/KTDirector.h"
#include "scene/KTScheduler.h"

using namespace kite;

namespace {
// Runs a function once on a later frame (the scheduler holds the object until then).
class LaterCall : public KTObject {
public:
    static void run(std::function<void()> function) {
        auto* call = new LaterCall(std::move(function));
        call->autorelease();
        KTDirector::sharedDirector()->getScheduler()->scheduleSelectorRepeat(
            schedule_selector(LaterCall::fire), call, 0.0f, 0, 0.0f, false);
    }

private:
    explicit LaterCall(std::function<void()> function) : m_function(std::move(function)) {}
    void fire(float) {
        std::function<void()> function = std::move(m_function);
        KTDirector::sharedDirector()->getScheduler()->unscheduleAllForTarget(this);
        if (function) function();
    }
    std::function<void()> m_function;
};

bool readFileBytes(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    *bytes = text.str();
    return !in.bad();
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

void record(const char* log, JsonLine& line) {
    line.number("t", static_cast<long long>(ServiceClock::wallSeconds()));
    (void)PlatformFolder::appendLine(log, line.str());
}

std::string joined(const std::vector<std::string>& list) {
    std::string text;
    for (const auto& item : list) text += (text.empty() ? "" : ", ") + item;
    return text;
}

// A share item: "<n>.txt" with the header lines and the text, "<n>.jpg" with the picture.
void writeSharedItem(const std::string& header, const std::string& text, const std::string& imagePath) {
    long number = 0;
    const std::string stem = PlatformFolder::newItem("shared", "", &number);
    if (stem.empty()) return;
    std::string picture;
    if (!imagePath.empty() && readFileBytes(imagePath, &picture) && !picture.empty()) {
        (void)PlatformFolder::writeFile(stem + ".jpg", picture);
    } else if (!imagePath.empty()) {
        engineLog("share: no picture at '%s'", imagePath.c_str());
    }
    (void)PlatformFolder::writeFile(stem + ".txt", header + "\n" + text);
    PlatformFolder::pruneItems("shared", "");
    engineLog("share: shared/%ld.txt", number);
}
}  // namespace

void installLinuxServices(PlatformServices* services) {
    if (!services->adNetwork()) services->setAdNetwork(std::make_unique<FakeAdNetwork>());
    if (!services->leaderboard()) services->setLeaderboard(std::make_unique<LocalLeaderboard>());
    if (!services->messaging()) services->setMessaging(std::make_unique<LocalMessaging>());
    if (!services->push()) services->setPush(std::make_unique<LocalPush>());
    if (!services->store()) services->setStore(std::make_unique<LocalStore>());
    if (!services->urls()) services->setUrls(std::make_unique<LocalUrlOpener>());
    if (!services->alerts()) services->setAlerts(std::make_unique<LocalAlerts>());
    if (!services->album()) services->setAlbum(std::make_unique<LocalAlbum>());
    if (!services->sheets()) services->setSheets(std::make_unique<LocalShareSheets>());
    if (!services->system()) services->setSystem(std::make_unique<LocalSystemInfo>());
    if (!services->defaults()) services->setDefaults(std::make_unique<LocalDefaults>());
}

// ---- ads ------------------------------------------------------------------------------------

namespace {
// The stored object of "defaults.json": an empty one when the file is missing, or damaged (then
// kept aside first, under a name of its own). Null when the file is there but cannot be read or
// kept aside: it is left as it is, and nothing is saved to it.
cJSON* readDefaults() {
    const std::string file = PlatformFolder::filePath(PlatformFolder::kDefaultsFile);
    if (file.empty()) return nullptr;  // no data folder: nothing is read, nor saved
    const SettingsFileRead read = readSettingsFile(file);
    if (read.state == SettingsFileRead::State::Unreadable) {
        // Said once per file, not at every look-up.
        static auto* told = new std::string();
        if (*told != file) {
            *told = file;
            engineLog("platform: '%s' cannot be read: %s; it is left as it is and nothing is saved to it",
                      file.c_str(), read.reason.c_str());
        }
        return nullptr;
    }
    cJSON* root = nullptr;
    if (read.state == SettingsFileRead::State::Read) {
        const char* end = nullptr;
        root = cJSON_ParseWithOpts(read.bytes.c_str(), &end, false);
        // More than white space after the object (two files run together) is damage too.
        const char* last = read.bytes.data() + read.bytes.size();
        while (root && end && end < last && std::isspace(static_cast<unsigned char>(*end))) ++end;
        if (root && end != last) {
            cJSON_Delete(root);
            root = nullptr;
        }
    }
    if (read.state == SettingsFileRead::State::Read && !cJSON_IsObject(root)) {
        cJSON_Delete(root);
        root = nullptr;
        const std::string aside = keepDamagedFileAside(file);
        if (aside.empty()) return nullptr;  // logged
        engineLog("platform: '%s' is damaged; kept aside as '%s'", file.c_str(), aside.c_str());
    }
    return root ? root : cJSON_CreateObject();
}

void writeDefaults(cJSON* root) {
    char* text = cJSON_PrintUnformatted(root);
    if (text) {
        (void)PlatformFolder::writeFile(PlatformFolder::filePath(PlatformFolder::kDefaultsFile),
                                        std::string(text) + "\n");
    }
    cJSON_free(text);
}
}  // namespace

bool LocalDefaults::integer(const std::string& key, long long* value) {
    cJSON* root = readDefaults();
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key.c_str());
    const bool whole = cJSON_IsNumber(item) && std::isfinite(item->valuedouble) &&
                       item->valuedouble == std::floor(item->valuedouble) && std::fabs(item->valuedouble) < 9e15;
    if (whole && value) *value = static_cast<long long>(item->valuedouble);
    cJSON_Delete(root);
    return whole;
}

void LocalDefaults::setInteger(const std::string& key, long long value) {
    cJSON* root = readDefaults();
    if (!root) return;
    cJSON_DeleteItemFromObjectCaseSensitive(root, key.c_str());
    cJSON_AddNumberToObject(root, key.c_str(), static_cast<double>(value));
    writeDefaults(root);
    cJSON_Delete(root);
}

void LocalDefaults::remove(const std::string& key) {
    cJSON* root = readDefaults();
    if (!root) return;
    cJSON_DeleteItemFromObjectCaseSensitive(root, key.c_str());
    writeDefaults(root);
    cJSON_Delete(root);
}

// ---- leaderboard ----------------------------------------------------------------------------

bool LocalLeaderboard::isAvailable() { return !ServiceSettings::shared()->flag("leaderboard_unavailable"); }

void LocalLeaderboard::authenticate(std::function<void(const std::string& error)> done) {
    m_signedIn = isAvailable();
    if (m_signedIn) engineLog("leaderboard: signed in (local leaderboard file)");
    if (done) done(m_signedIn ? "" : "the leaderboard service is not available");
}

namespace {
constexpr char kBoardFile[] = "leaderboard.tsv";
constexpr char kRotatedBoardFile[] = "leaderboard.tsv.1";
// The first line of a table that begins with the bests carried from the parts rotated out: it
// holds every board's kept scores, so the rotated part adds nothing. It has no tab, so a line
// reader of the table skips it.
constexpr char kCarriedLine[] = "# each board's best scores from earlier parts of this table";
long s_rotationBytes = PlatformFolder::kRotateBytes;

struct BoardLine {
    std::string text;
    std::string board;
    long long score = 0;
};

// The lines of the table that hold a score. A table that starts with the carried bests holds
// them all; one without them (written before the bests were carried, or rotated by the
// platform folder itself) follows its rotated part.
// A table's text; empty when it is missing or no regular file (opened without blocking, so a
// named pipe in its place holds no one).
std::string boardText(const char* name) {
    std::string text;
    PlatformFolder::readFile(name, &text);
    return text;
}

std::vector<BoardLine> keptBoardLines() {
    std::vector<BoardLine> lines;
    std::istringstream current(boardText(kBoardFile));
    std::string first;
    const bool hasFirst = static_cast<bool>(std::getline(current, first));
    auto read = [&lines](std::istream& in, const std::string* firstLine) {
        std::string line;
        bool pending = firstLine != nullptr;
        for (;;) {
            if (pending) {
                line = *firstLine;
                pending = false;
            } else if (!std::getline(in, line)) {
                break;
            }
            const size_t tab = line.find('\t');
            const size_t second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
            if (second == std::string::npos) continue;
            char* end = nullptr;
            const long long score = std::strtoll(line.c_str() + second + 1, &end, 10);
            // The score ends the line, or the round it came from follows it.
            if (!end || (*end != '\0' && *end != '\t') || end == line.c_str() + second + 1) continue;
            lines.push_back({line, line.substr(tab + 1, second - tab - 1), score});
        }
    };
    if (!hasFirst || first != kCarriedLine) {
        std::istringstream rotated(boardText(kRotatedBoardFile));
        read(rotated, nullptr);
    }
    if (hasFirst) read(current, &first);
    return lines;
}

// Before the table passes the rotation size: its bytes become the rotated part (in place of the
// one before) and the table restarts with each board's kShownBest best scores, boards in the
// order they first appear and each board's lines in the order they were reported, so that the
// boards' view shows the same after any number of rotations.
void rotateBoardFile() {
    std::string bytes;
    if (!PlatformFolder::readFile(kBoardFile, &bytes) || bytes.size() < static_cast<size_t>(s_rotationBytes)) return;
    const std::string path = PlatformFolder::filePath(kBoardFile);

    const std::vector<BoardLine> lines = keptBoardLines();
    std::vector<std::string> boards;
    for (const BoardLine& line : lines) {
        if (!contains(boards, line.board)) boards.push_back(line.board);
    }
    std::string carried = std::string(kCarriedLine) + "\n";
    for (const std::string& board : boards) {
        std::vector<size_t> order;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].board == board) order.push_back(i);
        }
        const bool lower = LocalLeaderboard::isLowerBetter(board);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return lower ? lines[a].score < lines[b].score : lines[a].score > lines[b].score;
        });
        if (order.size() > static_cast<size_t>(LocalLeaderboard::kShownBest)) order.resize(LocalLeaderboard::kShownBest);
        std::sort(order.begin(), order.end());
        for (size_t i : order) carried += lines[i].text + "\n";
    }
    // The rotated part first: a crash between the two saves leaves the table whole.
    if (!PlatformFolder::writeFile(PlatformFolder::filePath(kRotatedBoardFile), bytes) || !PlatformFolder::writeFile(path, carried)) {
        engineLog("leaderboard: the table was not rotated; it keeps growing");
        return;
    }
    engineLog("leaderboard: rotated %s (%zu boards' bests carried)", kBoardFile, boards.size());
}
}  // namespace

void LocalLeaderboard::setRotationBytes(long bytes) {
    s_rotationBytes = bytes > 0 && bytes < PlatformFolder::kRotateBytes ? bytes : PlatformFolder::kRotateBytes;
}

namespace {
// The bytes at the end of the table (and, when the table is shorter, of its rotated part) in which
// a round's score is looked for. A round's score is reported again only while the settings still
// hold it to send (a few lines, see Sharer::kMaxKeptReports), and nothing else reaches the table
// in between, so its first report is among the last lines.
constexpr long kRecentBytes = 64 * 1024;

// The table's line of a round's score: "<seconds>\t<board>\t<score>\t<round>".
std::string roundText(uint64_t round) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(round));
    return text;
}

bool hasRound(const std::string& text, const std::string& board, const std::string& round) {
    const std::string ending = "\t" + board + "\t";
    const std::string tail = "\t" + round;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < tail.size() || line.compare(line.size() - tail.size(), tail.size(), tail) != 0) continue;
        const size_t tab = line.find('\t');
        if (tab != std::string::npos && line.compare(tab, ending.size(), ending) == 0) return true;
    }
    return false;
}

// Whether the table holds a score of the round on the board among its recent lines.
bool boardHasRound(const std::string& board, uint64_t round) {
    const std::string text = roundText(round);
    bool whole = false;
    if (hasRound(PlatformFolder::readLastLines(kBoardFile, kRecentBytes, &whole), board, text)) return true;
    return whole && hasRound(PlatformFolder::readLastLines(kRotatedBoardFile, kRecentBytes, &whole), board, text);
}
}  // namespace

bool LocalLeaderboard::reportScore(long long score, const std::string& board, uint64_t round) {
    if (!m_signedIn) {
        engineLog("leaderboard: not signed in; score %lld of '%s' not reported", score, board.c_str());
        return true;
    }
    // Board ids are the game's own, but a tab or a line break would break the table.
    if (board.empty() || board.find_first_of("\t\r\n") != std::string::npos) return true;
    if (round != 0 && boardHasRound(board, round)) {
        engineLog("leaderboard: '%s' has the score of round %s already", board.c_str(), roundText(round).c_str());
        return true;
    }
    std::string line =
        std::to_string(static_cast<long long>(ServiceClock::wallSeconds())) + "\t" + board + "\t" + std::to_string(score);
    if (round != 0) line += "\t" + roundText(round);
    rotateBoardFile();
    if (!PlatformFolder::appendLine(kBoardFile, line)) return false;
    engineLog("leaderboard: '%s' <- %lld", board.c_str(), score);
    return true;
}

std::vector<long long> LocalLeaderboard::scoresOf(const std::string& board) {
    std::vector<long long> scores;
    for (const BoardLine& line : keptBoardLines()) {
        if (line.board == board) scores.push_back(line.score);
    }
    return scores;
}

bool LocalLeaderboard::isLowerBetter(const std::string& board) { return board.find("tile_classics") != std::string::npos; }

namespace {
// A board's mode and level as the screens name them ("Classic 25"); the board id when no mode
// has it.
std::string boardName(const std::string& board) {
    LocalizedString* strings = Sharer::sharedSharer()->getLocalizedString();
    for (int index = 0; index < ModeKeys::kModeIndexCount; ++index) {
        const char* id = Helper::leaderboardId(index);
        if (!id || board != id) continue;
        const int mode = index < 25 ? index / 5 : 5;
        return strings->getString(ModeKeys::modeName(mode)) + " " + strings->getString(ModeKeys::levelName(index));
    }
    return board;
}

// Times and speeds are reported in thousandths.
std::string bestText(const std::string& board, long long best) {
    char text[48];
    if (LocalLeaderboard::isLowerBetter(board)) {
        std::snprintf(text, sizeof text, "%.3f\"", static_cast<double>(best) / 1000);
    } else if (board.find("tile_rush") != std::string::npos) {
        std::snprintf(text, sizeof text, "%.3f/s", static_cast<double>(best) / 1000);
    } else {
        std::snprintf(text, sizeof text, "%lld", best);
    }
    return text;
}
}  // namespace

void LocalLeaderboard::showBoards(const std::string& board, int) {
    if (!m_signedIn) {
        engineLog("leaderboard: not signed in; no boards to show");
        return;
    }
    ++m_views;
    std::vector<std::string> boards;
    if (!board.empty()) {
        boards.push_back(board);
    } else {
        for (const BoardLine& line : keptBoardLines()) {
            if (!contains(boards, line.board)) boards.push_back(line.board);
        }
    }
    engineLog("leaderboard: %zu boards", boards.size());
    std::string shown;
    int listed = 0;
    for (const std::string& name : boards) {
        std::vector<long long> scores = scoresOf(name);
        if (isLowerBetter(name)) {
            std::sort(scores.begin(), scores.end());
        } else {
            std::sort(scores.rbegin(), scores.rend());
        }
        std::string best;
        for (size_t i = 0; i < scores.size() && i < static_cast<size_t>(kShownBest); ++i) {
            best += (i ? ", " : "") + std::to_string(scores[i]);
        }
        engineLog("leaderboard: %s: %s", loggableText(name).c_str(), best.empty() ? "no scores" : best.c_str());
        if (scores.empty()) continue;
        if (listed++ == kListedBoards) {
            shown += "\n...";
        } else if (listed <= kListedBoards) {
            shown += (shown.empty() ? "" : "\n") + boardName(name) + ": " + bestText(name, scores.front());
        }
    }
    if (!KTDirector::hasSharedDirector() || !KTDirector::sharedDirector()->getRunningScene()) return;
    LocalizedString* strings = Sharer::sharedSharer()->getLocalizedString();
    if (shown.empty()) shown = strings->getString("No scores yet.");
    const std::string title = strings->getString("Leaderboard");
    const std::string ok = strings->getString("OK");
    ScreensDelegate::shared()->showNotice(title, shown, ok, kBoardsTag);
}

// ---- messaging --------------------------------------------------------------------------------

bool LocalMessaging::isInstalled() { return ServiceSettings::shared()->flag("wechat_installed"); }

bool LocalMessaging::registerApp(const std::string& appId) {
    if (appId.empty()) {
        engineLog("messaging: no app id (setting \"wechat_app_id\"); not registered");
        return false;
    }
    m_appId = appId;
    engineLog("messaging: app registered");
    return true;
}

bool LocalMessaging::send(const MessagingRequest& request) {
    if (!isInstalled()) {
        engineLog("messaging: the app is not installed; nothing sent");
        return false;
    }
    if (!request.image && request.imageBytes.empty()) {
        engineLog("messaging: a picture message without a picture is not sent");
        return false;
    }
    long number = 0;
    const std::string stem = PlatformFolder::newItem("messaging", "", &number);
    if (stem.empty()) return false;
    bool ok = request.image ? request.image->saveToFile((stem + ".jpg").c_str())
                            : PlatformFolder::writeFile(stem + ".jpg", request.imageBytes);
    JsonLine line;
    line.number("scene", request.scene).flag("text_flag", request.textOnly).text("title", request.title);
    line.text("text", request.text).flag("response", request.response);
    ok = ok && PlatformFolder::writeFile(stem + ".json", line.str());
    PlatformFolder::pruneItems("messaging", "");
    engineLog("messaging: %s messaging/%ld.json", ok ? "sent" : "could not send", number);
    return ok;
}

// ---- push ---------------------------------------------------------------------------------------

void LocalPush::start(const std::string& appKey) {
    JsonLine line;
    line.text("call", "start").flag("key_set", !appKey.empty());
    record("push.log", line);
}

void LocalPush::registerForNotifications(int types) {
    JsonLine line;
    line.number("types", types);
    record("push.log", line);
}

void LocalPush::setChannel(const std::string& channel) {
    JsonLine line;
    line.text("channel", channel);
    record("push.log", line);
}

void LocalPush::registerDeviceToken(const std::string& token) {
    m_hasToken = !token.empty();
    if (m_logEnabled) engineLog("push: device token registered");
}

void LocalPush::deliver(KTDictionary* payload) {
    JsonLine line;
    line.json("payload", JsonText::jsonStringWithDictionary(payload));
    record("push.log", line);
    InternalDelegate::onPushMessageReceived(payload);
}

// ---- store pages and links -----------------------------------------------------------------------

bool LocalStore::openPage(const char* page, const std::string& appId) {
    if (!isValidStoreId(appId)) {
        engineLog("store: refused a store id that is not [A-Za-z0-9._-]{1,64} (%zu bytes)", appId.size());
        return false;
    }
    JsonLine line;
    line.text("store", page).text("id", appId);
    record("urls.log", line);
    const std::string address = ServiceSettings::shared()->text("store_page_url");
    if (address.empty()) {
        engineLog("store: no store page address (setting \"store_page_url\"); the %s page of '%s' is not opened", page,
                  appId.c_str());
        return false;
    }
    return PlatformServices::shared()->urls()->open(address + appId);
}

bool LocalStore::openRatingPage(const std::string& appId) { return openPage("rating", appId); }

bool LocalStore::openProductPage(const std::string& appId) { return openPage("product", appId); }

std::string LocalUrlOpener::schemeOf(const std::string& url) {
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return "";
    for (size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') {
            std::string scheme = url.substr(0, i);
            for (char& s : scheme) s = static_cast<char>(std::tolower(static_cast<unsigned char>(s)));
            return scheme;
        }
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
    }
    return "";
}

namespace {
// The links the desktop is asked to open: web pages over https and mail.
bool isOpenedScheme(const std::string& scheme) { return scheme == "https" || scheme == "mailto"; }
}  // namespace

bool LocalUrlOpener::canOpen(const std::string& url) {
    const std::string scheme = schemeOf(url);
    if (scheme.empty()) return false;
    if (isOpenedScheme(scheme)) return true;
    for (std::string installed : ServiceSettings::shared()->list("installed_schemes")) {
        for (char& c : installed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (installed == scheme) return true;
    }
    return false;
}

bool LocalUrlOpener::open(const std::string& url) {
    const std::string scheme = schemeOf(url);
    // Control characters and spaces have no place in a link (they must be escaped).
    const bool clean = std::none_of(url.begin(), url.end(),
                                    [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
    // A link that is not set is recorded too, as not opened.
    if (url.empty()) {
        engineLog("urls: no address to open");
    } else if (!isOpenedScheme(scheme)) {
        engineLog("urls: only https and mailto links are opened; a '%s' link is refused", loggableText(scheme).c_str());
    } else if (!clean) {
        engineLog("urls: a link with spaces or control characters is refused");
    }
    const bool opened = isOpenedScheme(scheme) && clean && KTDesktop::openURL(url);
    JsonLine line;
    line.text("open", url).flag("opened", opened);
    record("urls.log", line);
    return opened;
}

// ---- alerts -----------------------------------------------------------------------------------------

void LocalAlerts::show(const std::string& title, const std::string& message, const std::string& button) {
    JsonLine line;
    line.text("title", title).text("message", message).text("button", button);
    record("alerts.log", line);
    engineLog("alert: %s: %s", loggableText(title).c_str(), loggableText(message).c_str());
    if (!KTDirector::hasSharedDirector() || !KTDirector::sharedDirector()->getRunningScene()) return;
    ScreensDelegate::shared()->showNotice(title, message, button, LocalAlerts::kAlertTag);
}

// ---- photo album --------------------------------------------------------------------------------------

void LocalAlbum::save(KTImage* image, std::function<void(bool saved)> done) {
    bool saved = false;
    long number = 0;
    const std::string stem = image ? PlatformFolder::newItem("album", "IMG_", &number) : std::string();
    if (!stem.empty()) {
        saved = PlatformFolder::saveImage(stem + ".jpg", image);
        PlatformFolder::pruneItems("album", "IMG_");
    }
    engineLog("album: %s", saved ? ("saved album/IMG_" + std::to_string(number) + ".jpg").c_str() : "save failed");
    LaterCall::run([done, saved] {
        if (done) done(saved);
    });
}

// ---- share sheets -------------------------------------------------------------------------------------

void LocalShareSheets::presentActivitySheet(const std::string& text, const std::string& imagePath,
                                            const std::vector<ShareActivity*>& activities,
                                            const std::vector<std::string>& excludedTypes) {
    std::vector<std::string> offered;
    ShareItems items;
    items.text = text;
    KTImage* image = new KTImage();
    if (!imagePath.empty() && image->initWithImageFile(imagePath.c_str())) items.image = image;
    for (ShareActivity* activity : activities) {
        if (activity && activity->canPerform(items)) offered.push_back(activity->activityType());
    }
    std::string chosen = ServiceSettings::shared()->text("share_activity");
    if (contains(excludedTypes, chosen)) chosen.clear();
    writeSharedItem("sheet: activity\nactivity: " + (chosen.empty() ? std::string("none") : chosen) +
                        "\noffered: " + joined(offered) + "\nexcluded: " + joined(excludedTypes) + "\n",
                    text, imagePath);
    for (ShareActivity* activity : activities) {
        if (!activity || chosen.empty() || activity->activityType() != chosen) continue;
        if (!contains(offered, chosen)) break;
        activity->prepare(items);
        activity->perform();
        break;
    }
    image->release();
}

bool LocalShareSheets::isComposeAvailable(const std::string& serviceType) {
    return contains(ServiceSettings::shared()->list("compose_services"), serviceType);
}

void LocalShareSheets::presentCompose(const std::string& serviceType, const std::string& text,
                                      const std::string& imagePath) {
    writeSharedItem("sheet: compose\nservice: " + serviceType + "\n", text, imagePath);
}

// ---- system ------------------------------------------------------------------------------------------

std::string LocalSystemInfo::systemVersion() {
    const std::string version = ServiceSettings::shared()->text("system_version");
    return version.empty() ? "5.0" : version;
}

bool LocalSystemInfo::isTablet() { return ServiceSettings::shared()->text("device_kind") == "tablet"; }
