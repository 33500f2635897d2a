// Text wrap benchmark: a long paragraph in each script the interface languages use (Latin,
// Cyrillic, Arabic, Japanese, Chinese, Thai), made of the game's own interface texts, is laid
// out by the platform text renderer into lines of a box narrower than the game's window.
// Prints, per script, the median time of one layout (measureText: line breaking, bidi,
// shaping; no drawing) and the size of the text block. Each is laid out in its own language,
// as the game sets it; Czech lines also keep their one-letter words with the next word. Then
// the Japanese and Thai paragraphs again with the words the game has lines keep whole (its
// res/localizations/whole_words.plist, or $KITE_RES_DIR's).
//
// Then long texts, 64 KB and 1 MB each: ordinary words (the Latin paragraph over and over), a
// stretch with no break opportunity at all (one letter over and over, as a long token or
// address), which is split between characters, and the Thai paragraph over and over, without
// and with the game's listed words. Their rows give the time per byte too: wrapping is linear,
// so a stretch without breaks costs about what the same length of words does, and the listed
// words add about the same share at both sizes. The Thai rows also time the line breaking
// alone (unbreakablePieces: the dictionary's breaks, then the listed words' pass).
//
// Run (from the repository root, in the benchmark folder, configured once as the README says:
// `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release`):
//   cmake --build build-bench --target bench_text && ./build-bench/tools/bench_text [runs]
//   (default 30 runs; the fonts are the system font and the installed fallbacks)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "platform/KTTextRenderer.h"

using namespace kite;

namespace {

struct Paragraph {
    const char* script;
    const char* language;  // BCP 47
    const char* text;
};

// Each is joined to itself once more, so a layout takes many lines.
const Paragraph kParagraphs[] = {
    {"Latin", "en",
     "Ads keep the game free. Here you can cho"
     "ose for each mode whether banners and po"
     "pups are shown. This option only affects"
     " tiles in Classic, Zen and Relay mode. T"
     "ap the blue and black, evade the white a"
     "nd gold, now! The server is under mainte"
     "nance, we will be back soon! This cannot"
     " be done before you install Wechat. Foll"
     "ow us to get latest news of our games. I"
     " see white and gold, and you? Test now! "
     "I see blue and black, and you? Test now!"
     " Play more rounds to collect more notes "
     "Are you sure to erase all saved data? Ca"
     "nnot send a Facebook at the moment. Like"
     " us & play without using notes"
    },
    {"Cyrillic", "ru",
     "Реклама делает игру бесплатной. Здесь мо"
     "жно выбрать для каждого режима, показыва"
     "ть ли баннеры и всплывающие окна. Этот п"
     "араметр влияет только на плитки в режима"
     "х «Классика», «Дзен» и «Эстафета». Жмите"
     " на сине-чёрное, избегайте бело-золотого"
     ", вперёд! Подпишитесь, чтобы узнавать но"
     "вости о наших играх. Настоятельно рекоме"
     "ндуем самый плавный режим. Я вижу бело-з"
     "олотое, а вы? Проверьте себя! Поставьте "
     "5 звёзд, если игра вам нравится. Я вижу "
     "сине-чёрное, а вы? Проверьте себя! Играй"
     "те больше, чтобы собрать больше нот Сейч"
     "ас не удаётся отправить в Facebook. Серв"
     "ер на обслуживании, скоро вернёмся! Пост"
     "авьте лайк и играйте без трат нот"
    },
    {"Arabic", "ar",
     "الإعلانات تُبقي اللعبة مجانية. يمكنك هنا"
     " أن تختار لكل وضع هل تظهر الأشرطة الإعلا"
     "نية والنوافذ المنبثقة. يؤثر هذا الخيار ف"
     "قط في مربعات الأوضاع الكلاسيكي وزن والتت"
     "ابع. انقر الأزرق والأسود وتجنّب الأبيض و"
     "الذهبي، الآن! هل تريد بالتأكيد مسح كل ال"
     "بيانات المحفوظة؟ لا يمكن الإرسال إلى Fac"
     "ebook الآن. أرى أبيض وذهبي، وأنت؟ اختبر "
     "الآن! أرى أزرق وأسود، وأنت؟ اختبر الآن! "
     "الخادم قيد الصيانة، سنعود قريبًا! العب ج"
     "ولات أكثر لتجمع نوتات أكثر قيّم اللعبة ب"
     "خمس نجوم إن أعجبتك. نوصي بشدة باختيار ال"
     "أكثر سلاسة. تابعنا لتصلك آخر أخبار ألعاب"
     "نا."
    },
    {"Japanese", "ja",
     "広告のおかげでゲームは無料です。ここではモードごとにバナーとポップアップを表示す"
     "るか選べます。この設定はクラシック、禅、リレーモードのタイルにのみ適用されます。"
     "サーバーはメンテナンス中です。まもなく再開します！私には白と金に見える。あなたは"
     "？今すぐテスト！私には青と黒に見える。あなたは？今すぐテスト！Facebookで"
     "「いいね！」してください。先にWeChatをインストールしてください。「いいね！"
     "」で音符を使わずにコンティニュー新しいアップデートに星5つをお願いします。スクリ"
     "ーンショットを保存できませんでした！最もなめらかな設定を強くおすすめします。フォ"
     "ローしてゲームの最新情報をチェック。"
    },
    {"Chinese", "zh",
     "广告让游戏保持免费。你可以在这里为每个模式选择是否显示横幅和弹窗广告。此选项只影"
     "响经典、禅和接力模式中的方块。在 Facebook 上关注我们。我看到的是白金色"
     "，你呢？快来测试！我看到的是蓝黑色，你呢？快来测试！现在无法发送到 Facebo"
     "ok。喜欢这个游戏就给个五星好评吧。关注我们，获取游戏的最新消息。服务器正在维护"
     "，我们很快回来！点蓝黑块，避开白金块，开始！确定要清除所有保存的数据吗？Brig"
     "htsweep 出品"
    },
    {"Thai", "th",
     "โฆษณาช่วยให้เกมนี้เล่นฟรี ที่นี่คุณเลือก"
     "ได้ว่าจะแสดงแบนเนอร์และป๊อปอัปในแต่ละโหม"
     "ดหรือไม่ ตัวเลือกนี้มีผลกับแผ่นในโหมดคลา"
     "สสิก เซน และผลัดเท่านั้น ติดตามเราเพื่อร"
     "ับข่าวล่าสุดเกี่ยวกับเกมของเรา ฉันเห็นสี"
     "น้ำเงินกับดำ แล้วคุณล่ะ? ลองเลย! แน่ใจไห"
     "มว่าจะลบข้อมูลที่บันทึกไว้ทั้งหมด? เซิร์"
     "ฟเวอร์กำลังปรับปรุง เดี๋ยวเรากลับมา! แตะ"
     "สีน้ำเงิน-ดำ หลบสีขาว-ทอง เริ่มเลย! ฉันเ"
     "ห็นสีขาวกับทอง แล้วคุณล่ะ? ลองเลย! ไม่สา"
     "มารถส่งไปยัง Facebook ได้ในขณะนี้ เล่นเพ"
     "ิ่มอีกเพื่อสะสมโน้ตให้มากขึ้น กดถูกใจแล้"
     "วเล่นต่อโดยไม่ใช้โน้ต ฟื้นคืนชีพ! ไปให้ส"
     "ูงกว่าเดิม!"
    },
    {"Czech", "cs",
     "Díky reklamám je hra zdarma. Tady si pro "
     "každý režim zvolíš, zda se mají zobrazovat"
     " bannery a vyskakovací okna. Tato volba ov"
     "livňuje jen dlaždice v režimech Klasika, Z"
     "en a Štafeta. Sleduj nás a dozvíš se novin"
     "ky o našich hrách. Vidím bílou a zlatou, a"
     " ty? Vyzkoušej to! Opravdu smazat všechna "
     "uložená data? Nyní nelze odeslat na Facebo"
     "ok. Hraj další kola a sbírej další noty Dů"
     "razně doporučujeme nejplynulejší."
    },
};

// The game's listed words of a language code, as the game reads them.
std::vector<std::string> listedWords(const char* code) {
    const char* root = std::getenv("KITE_RES_DIR");
    const std::string path = std::string(root ? root : KITE_BENCH_RES_DIR) + "/localizations/whole_words.plist";
    std::vector<std::string> words;
    KTDictionary* lists = KTDictionary::createWithContentsOfFileRetained(path.c_str());
    auto* list = lists ? dynamic_cast<KTArray*>(lists->objectForKey(code)) : nullptr;
    for (uint32_t i = 0; list && i < list->count(); ++i)
        if (auto* word = dynamic_cast<KTString*>(list->objectAtIndex(i))) words.push_back(word->getString());
    if (lists) lists->release();
    return words;
}

constexpr int kBoxWidth = 360;     // pixels
constexpr float kFontSize = 28.f;  // pixels per em

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    std::printf("box %d px, font size %g px, %d runs; median per layout\n", kBoxWidth, static_cast<double>(kFontSize),
                runs);
    // The paragraphs, then Japanese and Thai with the game's listed words.
    struct Row {
        const Paragraph* paragraph;
        const char* listed;  // the game's language code whose words are listed, or null
    };
    std::vector<Row> rows;
    for (const Paragraph& paragraph : kParagraphs) rows.push_back({&paragraph, nullptr});
    for (const Paragraph& paragraph : kParagraphs) {
        if (std::string(paragraph.language) == "ja") rows.push_back({&paragraph, "jp"});
        if (std::string(paragraph.language) == "th") rows.push_back({&paragraph, "th"});
    }
    for (const Row& row : rows) {
        const Paragraph& paragraph = *row.paragraph;
        const std::string language = paragraph.language;
        const bool spaced = language != "ja" && language != "zh";
        std::vector<std::string> words;
        if (row.listed) {
            words = listedWords(row.listed);
            if (words.empty()) {
                std::fprintf(stderr, "bench_text: no listed words of %s\n", row.listed);
                return 1;
            }
        }
        setTextLanguageWords(language, words);
        setTextLanguage(language);
        KTTextRenderRequest request;
        request.text = std::string(paragraph.text) + (spaced ? " " : "") + paragraph.text;
        request.width = kBoxWidth;
        request.fontSize = kFontSize;
        int width = 0;
        int height = 0;
        // The first layout opens the fonts and finds the fallbacks; it is not timed.
        if (!measureText(request, &width, &height)) {
            std::fprintf(stderr, "bench_text: %s cannot be laid out\n", paragraph.script);
            return 1;
        }
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            if (!measureText(request, &width, &height)) return 1;
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        const std::string name = std::string(paragraph.script) + (row.listed ? "+list" : "");
        std::printf("%-13s %5zu bytes, %4d x %4d px %9.0f us\n", name.c_str(), request.text.size(), width, height,
                    medianOf(times));
        setTextLanguageWords(language, {});
    }

    // Long texts: fewer runs, as each layout takes long.
    const int longRuns = std::max(1, runs / 10);
    std::printf("long texts, %d runs; median per layout and per byte\n", longRuns);
    const Paragraph* thai = nullptr;
    for (const Paragraph& paragraph : kParagraphs)
        if (std::string(paragraph.language) == "th") thai = &paragraph;
    const std::vector<std::string> thaiWords = listedWords("th");
    const char* const kinds[] = {"words", "no breaks", "Thai", "Thai+list"};
    for (size_t size : {size_t(64) << 10, size_t(1) << 20}) {
        double perByte[4] = {0, 0, 0, 0};
        double breakingPerByte[2] = {0, 0};  // Thai, Thai+list
        for (int kind = 0; kind < 4; ++kind) {
            KTTextRenderRequest request;
            request.width = kBoxWidth;
            request.fontSize = kFontSize;
            if (kind == 1) {
                request.text.assign(size, 'a');
            } else {
                const std::string words = std::string(kind == 0 ? kParagraphs[0].text : thai->text) + " ";
                while (request.text.size() < size) request.text += words;
                // Cut at a character's start.
                size_t end = size;
                while (end > 0 && (static_cast<unsigned char>(request.text[end]) & 0xC0) == 0x80) --end;
                request.text.resize(end);
            }
            setTextLanguage(kind < 2 ? "en" : "th");
            setTextLanguageWords("th", kind == 3 ? thaiWords : std::vector<std::string>());
            int width = 0;
            int height = 0;
            std::vector<double> times;
            for (int run = 0; run < longRuns; ++run) {
                const auto start = std::chrono::steady_clock::now();
                if (!measureText(request, &width, &height)) {
                    std::fprintf(stderr, "bench_text: a long text cannot be laid out\n");
                    return 1;
                }
                times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            }
            const double median = medianOf(times);
            perByte[kind] = median * 1000.0 / static_cast<double>(request.text.size());
            std::printf("%-9s %7zu bytes, %4d x %7d px %11.0f us %7.1f ns/byte\n", kinds[kind], request.text.size(), width,
                        height, median, perByte[kind]);
            if (kind < 2) continue;
            // The line breaking alone (the dictionary's breaks, then the listed words'), without shaping.
            times.clear();
            for (int run = 0; run < longRuns; ++run) {
                const auto start = std::chrono::steady_clock::now();
                const size_t pieces = unbreakablePieces(request.text).size();
                times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
                if (pieces == 0) return 1;
            }
            breakingPerByte[kind - 2] = medianOf(times) * 1000.0 / static_cast<double>(request.text.size());
            std::printf("  breaking only %26.0f us %7.1f ns/byte\n", medianOf(times), breakingPerByte[kind - 2]);
        }
        std::printf("no breaks / words at %zu bytes: %.2f; Thai+list / Thai: %.2f, breaking only %.2f\n", size,
                    perByte[1] / perByte[0], perByte[3] / perByte[2], breakingPerByte[1] / breakingPerByte[0]);
    }
    setTextLanguageWords("th", {});
    return 0;
}
