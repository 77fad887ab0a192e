// The window's layout on every screen the program meets: no control under its minimum, none
// overlapping another or leaving the client area, at 96 to 192 DPI and every size from the
// smallest the window allows, or the screen's width when that is smaller.
#include "app/window_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Measures as Wine gives them here (the fonts' lines and average widths, the edits' margins,
// the scroll bar, the status bar), by DPI.
LayoutMeasures MeasuresAt(int dpi) {
    struct Font {
        int dpi, line, average, logAverage, scrollBar, status, problemCaption;
    } fonts[] = {
        {96, 14, 8, 10, 17, 20, 120},
        {120, 18, 10, 13, 21, 25, 150},
        {144, 21, 13, 15, 26, 28, 180},
        {192, 28, 17, 20, 34, 37, 240},
    };
    for (const Font& f : fonts) {
        if (f.dpi != dpi)
            continue;
        LayoutMeasures m;
        m.dpi = dpi;
        m.fieldHeight = std::max(ScaleForDpi(FIELD_HEIGHT, dpi), f.line + 4);
        m.noticeHeight = f.line;
        m.statusHeight = f.status;
        m.fieldMinWidth = FIELD_MIN_CHARS * f.average + 4 + 2 * (f.line / 4);
        m.logMinWidth = LOG_MIN_CHARS * f.logAverage + 4 + f.scrollBar + ScaleForDpi(2, dpi);
        m.qqCaptionWidth = ScaleForDpi(QQ_CAPTION_WIDTH, dpi);
        m.problemCaptionWidth = std::max(ScaleForDpi(PROBLEM_CAPTION_WIDTH, dpi), f.problemCaption);
        m.firstClientWidth = ScaleForDpi(WINDOW_WIDTH, dpi) - 2 * ScaleForDpi(8, dpi);
        return m;
    }
    ADD_FAILURE() << "no measures at " << dpi << " DPI";
    return {};
}

std::vector<std::pair<std::string, Box>> Named(const WindowLayout& l) {
    return {{"list", l.list},       {"log", l.log},
            {"status", l.status},   {"button", l.button},
            {"qqLabel", l.qqLabel}, {"problemLabel", l.problemLabel},
            {"qqEdit", l.qqEdit},   {"problemEdit", l.problemEdit},
            {"notice", l.notice}};
}

bool Overlap(const Box& a, const Box& b) {
    return std::min(a.x + a.width, b.x + b.width) > std::max(a.x, b.x) &&
           std::min(a.y + a.height, b.y + b.height) > std::max(a.y, b.y);
}

// Every control usable: inside the client area, over no other, at its minimum at least.
void ExpectUsable(const LayoutMeasures& m, int width, int height) {
    const WindowLayout l = LayOutWindow(m, width, height);
    const std::string where = std::to_string(width) + "x" + std::to_string(height) + " at " +
                              std::to_string(m.dpi) + " DPI";
    const auto boxes = Named(l);
    for (const auto& [name, box] : boxes) {
        EXPECT_TRUE(box.width > 0 && box.height > 0) << name << " has no size, " << where;
        EXPECT_TRUE(box.x >= 0 && box.y >= 0 && box.x + box.width <= width &&
                    box.y + box.height <= height)
            << name << " leaves the client area, " << where;
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(Overlap(boxes[i].second, boxes[j].second))
                << boxes[i].first << " overlaps " << boxes[j].first << ", " << where;
    EXPECT_GE(l.qqEdit.width, m.fieldMinWidth) << where;
    EXPECT_GE(l.problemEdit.width, m.fieldMinWidth) << where;
    EXPECT_EQ(l.qqEdit.height, m.fieldHeight) << where;
    EXPECT_GE(l.log.width, m.logMinWidth) << where;
    EXPECT_GE(l.log.height, ScaleForDpi(80, m.dpi)) << where;
    EXPECT_EQ(l.button.width, ScaleForDpi(60, m.dpi)) << where;
    EXPECT_GE(l.qqLabel.width, m.qqCaptionWidth) << where;
    EXPECT_GE(l.problemLabel.width, m.problemCaptionWidth) << where;
    EXPECT_LE(l.list.width, ScaleForDpi(405, m.dpi)) << where;
    if (!l.stacked)
        EXPECT_GE(l.list.width, ScaleForDpi(160, m.dpi)) << where;
}

TEST(WindowLayout, EveryControlIsUsableAtEverySizeTheWindowAllows) {
    for (int dpi : {96, 120, 144, 192}) {
        const LayoutMeasures m = MeasuresAt(dpi);
        int smallestWidth, smallestHeight;
        SmallestClientArea(m, &smallestWidth, &smallestHeight);
        for (int width = smallestWidth; width <= 2400; width += 13)
            for (int height = smallestHeight; height <= 1400; height += 97)
                ExpectUsable(m, width, height);
    }
}

// Screens narrower than the smallest window: 800 pixels at 192 DPI leaves a client area of
// about 790 pixels, less than the list, the log pane and the band need side by side.
TEST(WindowLayout, ANarrowScreenStacksTheBandUnderTheList) {
    const LayoutMeasures m = MeasuresAt(192);
    int smallestWidth, smallestHeight;
    SmallestClientArea(m, &smallestWidth, &smallestHeight);
    ASSERT_GT(smallestWidth, 784);
    for (int width = 700; width < smallestWidth; width += 11) {
        ExpectUsable(m, width, smallestHeight);
        const WindowLayout l = LayOutWindow(m, width, smallestHeight);
        EXPECT_TRUE(l.stacked) << width;
        EXPECT_LE(l.list.y + l.list.height, l.qqEdit.y) << width;
        EXPECT_EQ(l.qqLabel.x, ScaleForDpi(10, 192)) << width;
    }
}

TEST(WindowLayout, TheListGivesWayBeforeAnyFieldFallsBelowItsMinimum) {
    const LayoutMeasures m = MeasuresAt(144);
    const WindowLayout wide = LayOutWindow(m, 1400, 600);
    EXPECT_EQ(wide.list.width, 608);
    const WindowLayout narrow = LayOutWindow(m, 790, 500); // 800 x 600 at 144 DPI
    EXPECT_LT(narrow.list.width, 608);
    EXPECT_FALSE(narrow.stacked);
    EXPECT_EQ(narrow.problemEdit.width, m.fieldMinWidth);
}

// At 96 DPI and its first size the window keeps the layout of pixels it always had, with the
// line under the button between the problem row and the status bar; the fields take whatever
// width the window gains.
TEST(WindowLayout, KeepsTheClassicLayoutAt96Dpi) {
    const LayoutMeasures m = MeasuresAt(96);
    const int h = 342;
    for (int grown : {0, 58, 158}) {
        const int w = m.firstClientWidth + grown;
        const WindowLayout l = LayOutWindow(m, w, h);
        const int band = 7 + 20 + 8 + 20 + 4 + 14 + 5;
        const std::vector<std::pair<std::string, std::vector<int>>> expected = {
            {"list", {0, 0, 405, h - 20}},
            {"log", {405, 0, w - 405, h - 20 - band}},
            {"status", {0, h - 20, w, 20}},
            {"button", {w - 70, h - 20 - band + 10, 60, 40}},
            {"qqLabel", {415, h - 20 - band + 10, 95, 20}},
            {"problemLabel", {415, h - 20 - band + 38, 120, 20}},
            {"qqEdit", {510, h - 20 - band + 7, 120 + grown, 20}},
            {"problemEdit", {535, h - 20 - band + 35, 220 + grown, 20}},
            {"notice", {415, h - 20 - band + 59, w - 70 + 60 - 415, 14}},
        };
        const auto boxes = Named(l);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i].second;
            EXPECT_EQ((std::vector<int>{b.x, b.y, b.width, b.height}), expected[i].second)
                << boxes[i].first << " grown by " << grown;
        }
    }
}

TEST(ScaleForDpi, RoundsAsWindowsMulDivDoes) {
    EXPECT_EQ(ScaleForDpi(405, 144), 608); // 607.5
    EXPECT_EQ(ScaleForDpi(3, 120), 4);     // 3.75
    EXPECT_EQ(ScaleForDpi(5, 144), 8);     // 7.5
    EXPECT_EQ(ScaleForDpi(-5, 144), -8);
    EXPECT_EQ(ScaleForDpi(850, 96), 850);
}

} // namespace
