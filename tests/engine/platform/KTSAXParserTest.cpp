/*
 * Feeds short XML documents to the parser, from memory and from a temporary file, and compares the
 * callbacks it makes with an expected list. The recorder turns each callback into one line of
 * text, so order, names and content are checked by comparing a single vector. It has to be set as
 * the delegator before parsing starts.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/KTSAXParser.h"

using namespace kite;

namespace {

// Writes every event as one line of text.
class Recorder : public KTSAXDelegator {
public:
    void startElement(void* context, const char* name, const char** attributes) override {
        std::string line = std::string("start ") + name;
        // Names and values alternate in one flat array that ends with a null pointer: name="a"
        // width="3" adds " name a width 3". The array itself must not be null, even for an element
        // without attributes.
        for (const char** a = attributes; *a; ++a) line += std::string(" ") + *a;
        record(context, line);
    }
    void endElement(void* context, const char* name) override { record(context, std::string("end ") + name); }
    void textHandler(void* context, const char* text, int length) override {
        // The text is cut by its length, not at a terminator, and the length is written after it
        // so that spaces at the ends show.
        record(context, "text " + std::string(text, static_cast<size_t>(length)) + " /" + std::to_string(length));
    }

    std::vector<std::string> events;

private:
    void record(void* context, const std::string& line) {
        EXPECT_EQ(context, this);
        events.push_back(line);
    }
};

bool parseText(KTSAXParser& parser, const std::string& xml) {
    return parser.parse(xml.data(), static_cast<unsigned int>(xml.size()));
}

}  // namespace

TEST(SAXParserTest, EventsInDocumentOrder) {
    Recorder recorder;
    KTSAXParser parser;
    ASSERT_TRUE(parser.init("UTF-8"));
    parser.setDelegator(&recorder);
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- tiles -->"
        "<map><layer name=\"a\" width=\"3\">1</layer><data enc=\"x &amp; y\"> a&lt;b </data></map>";
    EXPECT_TRUE(parseText(parser, xml));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{
                                   "start map",
                                   "start layer name a width 3",
                                   "text 1 /1",
                                   "end layer",
                                   "start data enc x & y",
                                   "text  a<b  /5",  // white space kept, entities resolved
                                   "end data",
                                   "end map",
                               }));
}

TEST(SAXParserTest, MalformedDocumentsAreReportedWithoutEvents) {
    const char* cases[] = {
        "<map><layer></map>",
        "<map>",
        "<map a=\"1></map>",
        "not xml at all <",
        "",
    };
    // The first case opens two elements before its mismatched end tag, so an empty list means that
    // nothing is delivered from a document that fails later on.
    for (const char* xml : cases) {
        Recorder recorder;
        KTSAXParser parser;
        parser.setDelegator(&recorder);
        EXPECT_FALSE(parseText(parser, xml)) << xml;
        EXPECT_TRUE(recorder.events.empty()) << xml;
    }
}

TEST(SAXParserTest, ParsesFiles) {
    char path[] = "/tmp/kite-sax-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char xml[] = "<map><layer/></map>";
    // The terminating null stays out of the file, where it would be an illegal character after the
    // root element.
    ASSERT_EQ(write(fd, xml, std::strlen(xml)), static_cast<ssize_t>(std::strlen(xml)));
    close(fd);

    Recorder recorder;
    KTSAXParser parser;
    parser.setDelegator(&recorder);
    EXPECT_TRUE(parser.parse(path));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start map", "start layer", "end layer", "end map"}));

    // Cleared so that the last check sees only what the failed parse delivered.
    recorder.events.clear();
    EXPECT_FALSE(parser.parse((std::string(path) + ".missing").c_str()));
    EXPECT_TRUE(recorder.events.empty());
    std::remove(path);
}
