// The list's words and the line under the button can be read: each colour reaches 4.5:1 on
// white and keeps the hue its word has always had.
#include "app/text_colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The hue in degrees (0 to 360) of the HSV colour model.
double Hue(Rgb c) {
    const double r = c.r, g = c.g, b = c.b;
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    if (high == low)
        return 0;
    double hue;
    if (high == r)
        hue = 60 * (g - b) / (high - low);
    else if (high == g)
        hue = 60 * (2 + (b - r) / (high - low));
    else
        hue = 60 * (4 + (r - g) / (high - low));
    return hue < 0 ? hue + 360 : hue;
}

TEST(ContrastRatio, MatchesWcagFigures) {
    EXPECT_NEAR(ContrastRatio({0, 0, 0}, WHITE), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(WHITE, {0, 0, 0}), 21.0, 1e-9); // either order
    EXPECT_NEAR(ContrastRatio({119, 119, 119}, WHITE), 4.48, 0.01);
    EXPECT_NEAR(ContrastRatio({123, 45, 200}, {123, 45, 200}), 1.0, 1e-9);
    // The colours the list drew before: yellow and orange could not be read.
    EXPECT_NEAR(ContrastRatio({240, 240, 0}, WHITE), 1.22, 0.01);
    EXPECT_NEAR(ContrastRatio({255, 201, 14}, WHITE), 1.54, 0.01);
}

TEST(TextColours, AreReadableOnWhiteAndKeepTheirWordsHue) {
    struct Case {
        const char* word;
        Rgb colour;
        Rgb formerColour; // the hue to keep
        double hueTolerance;
    } cases[] = {
        {"通过", PASS_TEXT, {0, 128, 0}, 1},
        // Orange turns a little towards red, so that it stays apart from the dark yellow.
        {"警示", WARNING_TEXT, {255, 201, 14}, 12},
        {"提示", NOTE_TEXT, {240, 240, 0}, 1},
        {"未通过", FAIL_TEXT, {255, 0, 0}, 1},
        {"详情", LINK_TEXT, {0, 0, 255}, 1},
        {"已修复", REPAIR_TEXT, {255, 0, 255}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_GE(ContrastRatio(c.colour, WHITE), 4.5) << c.word;
        EXPECT_NEAR(Hue(c.colour), Hue(c.formerColour), c.hueTolerance) << c.word;
    }
    EXPECT_GE(ContrastRatio(NOTICE_TEXT, WHITE), 4.5);
    // "无法检测" is a grey, the colour of no verdict, and the lightest grey that can be read.
    EXPECT_EQ(UNCHECKED_TEXT.r, UNCHECKED_TEXT.g);
    EXPECT_EQ(UNCHECKED_TEXT.g, UNCHECKED_TEXT.b);
    EXPECT_GE(ContrastRatio(UNCHECKED_TEXT, WHITE), 4.5);
    const uint8_t lighter = UNCHECKED_TEXT.r + 1;
    EXPECT_LT(ContrastRatio({lighter, lighter, lighter}, WHITE), 4.5);
    // The two words of the middle are told apart by hue, not only by their text.
    EXPECT_GE(Hue(NOTE_TEXT) - Hue(WARNING_TEXT), 20);
}

} // namespace
