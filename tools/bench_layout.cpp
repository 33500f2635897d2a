// Layout file benchmark: a generated widget tree of N widgets (panels over four levels, their
// leaves of every leaf class, bitmap-font labels among them) in the three forms of a layout
// file (JSON, .klb, .klb with a zlib body), read many times on a hidden window's GL context.
// Prints the median of each phase:
//   read    the file's bytes into a document: the JSON parse, against the container's load with
//           its checks of every node, read in place as the layout reader reads it (a zlib
//           body is inflated);
//   tree    file to widget tree (GUIReader's file entry: read, parse, build, properties);
//   frame   the first frame after the tree is added (layouts applied, drawn), with its draw calls.
// and then the goals: the plain .klb read costs at most a third of the JSON parse; a binary load
// is no slower than the JSON one; twice the widgets cost at most 2.2 times as much in every phase.
//
// Run (from the repository root, in the benchmark folder, configured once as the README says:
// `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release`):
//   cmake --build build-bench --target bench_layout && ./build-bench/tools/bench_layout [runs] [N]
//   (defaults 20 and 2000; N and 2N are measured)
//
// The images are the layout developer screen's (res/dev/layout, KITE_BENCH_RES_DIR or
// KITE_RES_DIR when set), copied beside the generated files and loaded into the texture cache
// before anything is timed.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KlbEncoder.h"
#include "armature/JsonDictHelper.h"
#include "armature/KlbReader.h"
#include "bench_frames.h"
#include "layout_toolkit/ActionManager.h"
#include "layout_toolkit/GUIReader.h"
#include "layout_toolkit/TouchGroup.h"
#include "layout_toolkit/Widget.h"
#include "renderer/KTGL.h"
#include "renderer/KTTextureCache.h"

using namespace kite;
namespace fs = std::filesystem;

namespace {

constexpr const char* kImages[] = {"button.png",    "button_pressed.png", "check_box.png", "check_cross.png",
                                   "picture.png",   "bar.png",            "slider_track.png", "slider_ball.png",
                                   "slider_progress.png", "digits.png"};

std::string resource(const char* type, const char* path) {
    return std::string(R"({"path": ")") + path + R"(", "plistFile": "", "resourceType": )" + type + "}";
}

// One leaf of the tree; `i` picks its class (bitmap-font labels come twice in every round).
std::string leaf(int i, float x, float y) {
    const std::string at = R"("name": "leaf )" + std::to_string(i) + R"(", "x": )" + std::to_string(x) +
                           R"(, "y": )" + std::to_string(y);
    switch (i % 10) {
        case 0:
            return R"({"classname": "Button", "options": {)" + at + R"(, "text": "B", "fontSize": 14, "normalData": )" +
                   resource("0", "button.png") + R"(, "pressedData": )" + resource("0", "button_pressed.png") + "}}";
        case 1:
            return R"({"classname": "CheckBox", "options": {)" + at + R"(, "backGroundBoxData": )" +
                   resource("0", "check_box.png") + R"(, "frontCrossData": )" + resource("0", "check_cross.png") + "}}";
        case 2:
            return R"({"classname": "ImageView", "options": {)" + at + R"(, "fileNameData": )" +
                   resource("0", "picture.png") + "}}";
        case 3:
            return R"({"classname": "LoadingBar", "options": {)" + at + R"(, "percent": 50, "textureData": )" +
                   resource("0", "bar.png") + "}}";
        case 4:
            return R"({"classname": "Slider", "options": {)" + at + R"(, "percent": 30, "barFileNameData": )" +
                   resource("0", "slider_track.png") + R"(, "ballNormalData": )" + resource("0", "slider_ball.png") +
                   R"(, "progressBarData": )" + resource("0", "slider_progress.png") + "}}";
        case 5:
            return R"({"classname": "Label", "options": {)" + at + R"(, "text": "label", "fontSize": 14}})";
        case 6:
            return R"({"classname": "LabelAtlas", "options": {)" + at + R"(, "stringValue": "1234", "charMapFileData": )" +
                   resource("0", "digits.png") + R"(, "itemWidth": 24, "itemHeight": 32, "startCharMap": "0"}})";
        case 7:
            return R"({"classname": "TextField", "options": {)" + at + R"(, "placeHolder": "p", "text": "t", "fontSize": 14}})";
        default:
            return R"({"classname": "LabelBMFont", "options": {)" + at + R"(, "text": "42", "fileNameData": )" +
                   resource("0", "score_font.fnt") + "}}";
    }
}

// Four levels of panels (4, 16 and 64 under the root, with column, row and relative layouts)
// and leaves under the deepest ones, n widgets in all.
std::string layoutOf(int n) {
    const int panels = 1 + 4 + 16 + 64;
    const int leaves = std::max(0, n - panels);
    int next = 0;
    const auto panel = [](const std::string& name, int layoutType, const std::string& children) {
        return R"({"classname": "Panel", "options": {"name": ")" + name +
               R"(", "width": 160, "height": 120, "clipAble": false, "colorType": 1, "bgColorR": 40, "bgColorOpacity": 255, "layoutType": )" +
               std::to_string(layoutType) + R"(}, "children": [)" + children + "]}";
    };
    std::string level1;
    for (int a = 0; a < 4; ++a) {
        std::string level2;
        for (int b = 0; b < 4; ++b) {
            std::string level3;
            for (int c = 0; c < 4; ++c) {
                const int index = (a * 4 + b) * 4 + c;
                const int count = leaves / 64 + (index < leaves % 64 ? 1 : 0);
                std::string items;
                for (int k = 0; k < count; ++k) {
                    items += (k ? "," : "") + leaf(next++, static_cast<float>(10 + (k * 13) % 140),
                                                  static_cast<float>(10 + (k * 29) % 100));
                }
                level3 += (c ? "," : "") + panel("p3", 0, items);
            }
            level2 += (b ? "," : "") + panel("p2", 1 + b % 2, level3);
        }
        level1 += (a ? "," : "") + panel("p1", a % 2 ? 2 : 0, level2);
    }
    return R"({"version": "1.2.0.0", "designWidth": 640, "designHeight": 960, "widgetTree": )" +
           panel("root", 0, level1) + "}";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

double nowMs() { return bench::seconds(CLOCK_MONOTONIC) * 1000.0; }

struct Figures {
    double readMs = 0, treeMs = 0, frameMs = 0;
    unsigned long drawCalls = 0;
    int widgets = 0;
};

int countWidgets(ui::Widget* widget) {
    int count = 1;
    KTArray* children = widget->getChildren();
    for (uint32_t i = 0; children && i < children->count(); ++i) count += countWidgets(static_cast<ui::Widget*>(children->objectAtIndex(i)));
    return count;
}

void drain() {
    if (auto* pool = KTAutoreleasePoolManager::sharedManager()->getCurrentPool()) pool->clear();
}

Figures measure(const std::string& path, bool binary, int runs) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Figures out;
    std::vector<double> read, tree, frame;
    extension::GUIReader* reader = extension::GUIReader::getInstance();
    // One run more than counted: the first warms the caches and the heap and is not kept.
    for (int run = 0; run <= runs; ++run) {
        if (run == 1) read.clear(), tree.clear(), frame.clear();
        double start = nowMs();
        if (binary) {
            extension::KlbReader container;
            if (!container.loadInPlace(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
                std::abort();
            }
        } else {
            rapidjson::Document document;
            if (!extension::JsonDictHelper::parse(document, bytes.data(), bytes.size())) std::abort();
        }
        read.push_back(nowMs() - start);

        start = nowMs();
        ui::Widget* root = binary ? reader->widgetFromBinaryFile(path.c_str()) : reader->widgetFromJsonFile(path.c_str());
        tree.push_back(nowMs() - start);
        if (!root) std::abort();
        out.widgets = countWidgets(root);

        ui::TouchGroup* group = ui::TouchGroup::create();
        group->addWidget(root);
        group->onEnter();
        KT_GL(Clear(GL_COLOR_BUFFER_BIT));
        const unsigned long callsBefore = drawCallCount;
        start = nowMs();
        group->visit();
        KT_GL(Finish());
        frame.push_back(nowMs() - start);
        out.drawCalls = drawCallCount - callsBefore;
        group->onExit();
        group->clear();
        extension::ActionManager::purge();
        drain();
    }
    out.readMs = median(read);
    out.treeMs = median(tree);
    out.frameMs = median(frame);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    const int n = argc > 2 ? std::atoi(argv[2]) : 2000;
    if (runs <= 0 || n <= 0) {
        std::fprintf(stderr, "usage: %s [runs] [N]\n", argv[0]);
        return 2;
    }
    const char* resEnv = std::getenv("KITE_RES_DIR");
    const std::string res = resEnv && *resEnv ? resEnv : KITE_BENCH_RES_DIR;
    KTSDLWindow* window = bench::openWindow("bench_layout", 640, 960);
    if (!window) return 1;

    char pattern[] = "/tmp/kite-bench-layout-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    for (const char* image : kImages) fs::copy_file(res + "/dev/layout/" + image, dir + "/" + image);
    fs::copy_file(res + "/fonts/score_font.fnt", dir + "/score_font.fnt");
    fs::copy_file(res + "/fonts/score_font.png", dir + "/score_font.png");
    for (const char* image : kImages) KTTextureCache::sharedTextureCache()->addImage((dir + "/" + image).c_str());
    KTTextureCache::sharedTextureCache()->addImage((dir + "/score_font.png").c_str());

    const char* forms[3] = {"json", "klb", "zlib klb"};
    Figures figures[2][3];
    for (int size = 0; size < 2; ++size) {
        const int widgets = n * (size + 1);
        const std::string json = layoutOf(widgets);
        const std::string base = dir + "/layout" + std::to_string(widgets);
        std::ofstream(base + ".json", std::ios::binary) << json;
        for (bool zlib : {false, true}) {
            std::vector<unsigned char> klb;
            std::string error;
            test::KlbEncodeOptions options;
            options.zlib = zlib;
            if (!test::encodeKlb(json, options, klb, &error)) {
                std::fprintf(stderr, "bench_layout: %s\n", error.c_str());
                return 1;
            }
            std::ofstream(base + (zlib ? ".z.klb" : ".klb"), std::ios::binary)
                .write(reinterpret_cast<const char*>(klb.data()), static_cast<std::streamsize>(klb.size()));
        }
        figures[size][0] = measure(base + ".json", false, runs);
        figures[size][1] = measure(base + ".klb", true, runs);
        figures[size][2] = measure(base + ".z.klb", true, runs);
    }

    std::printf("bench_layout: median of %d runs, wall ms\n", runs);
    std::printf("%-9s %7s %9s %9s %9s %11s\n", "form", "widgets", "read", "tree", "frame", "draw calls");
    for (int size = 0; size < 2; ++size) {
        for (int form = 0; form < 3; ++form) {
            const Figures& f = figures[size][form];
            std::printf("%-9s %7d %9.3f %9.3f %9.3f %11lu\n", forms[form], f.widgets, f.readMs, f.treeMs, f.frameMs,
                        f.drawCalls);
        }
    }
    bool ok = true;
    const auto goal = [&](const char* what, double value, double limit) {
        const bool met = value <= limit;
        ok = ok && met;
        std::printf("%-62s %7.3f <= %6.3f  %s\n", what, value, limit, met ? "met" : "MISSED");
    };
    for (int size = 0; size < 2; ++size) {
        const std::string at = " (" + std::to_string(figures[size][0].widgets) + " widgets)";
        goal(("plain .klb read / JSON parse" + at).c_str(), figures[size][1].readMs / figures[size][0].readMs, 1.0 / 3.0);
        goal((".klb tree / JSON tree" + at).c_str(), figures[size][1].treeMs / figures[size][0].treeMs, 1.0);
        goal(("zlib .klb tree / JSON tree" + at).c_str(), figures[size][2].treeMs / figures[size][0].treeMs, 1.0);
    }
    const char* phases[3] = {"read", "tree", "frame"};
    for (int form = 0; form < 3; ++form) {
        const double big[3] = {figures[1][form].readMs, figures[1][form].treeMs, figures[1][form].frameMs};
        const double small[3] = {figures[0][form].readMs, figures[0][form].treeMs, figures[0][form].frameMs};
        for (int phase = 0; phase < 3; ++phase) {
            goal((std::string("2N / N, ") + forms[form] + " " + phases[phase]).c_str(), big[phase] / small[phase], 2.2);
        }
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return ok ? 0 : 3;
}
