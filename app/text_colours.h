// The colours of the result list's words and of the grey line under the report button. Each
// keeps the hue the list has always used for its word and is dark enough to be read: text
// needs a contrast of at least 4.5:1 with its background (WCAG 2), here the list's white.
// Platform-free.
#pragma once

#include <cstdint>

struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb WHITE{255, 255, 255};
constexpr Rgb PASS_TEXT{0, 128, 0};      // "通过"
constexpr Rgb WARNING_TEXT{166, 100, 0}; // "警示", a dark orange
constexpr Rgb NOTE_TEXT{112, 112, 0};    // "提示", a dark yellow
constexpr Rgb FAIL_TEXT{200, 0, 0};      // "未通过" and any other word
// "无法检测": a muted grey without a hue, for a check that could not be made and found nothing
// wrong; the lightest grey that can still be read.
constexpr Rgb UNCHECKED_TEXT{118, 118, 118};
constexpr Rgb LINK_TEXT{0, 0, 255};       // "详情"
constexpr Rgb REPAIR_TEXT{170, 0, 170};   // "已修复", "修复失败"
constexpr Rgb NOTICE_TEXT{100, 100, 100}; // "关闭窗口时将自动发送检测日志"

// The contrast ratio of two colours as WCAG 2 defines it, from 1 (the same) to 21.
double ContrastRatio(Rgb a, Rgb b);

// The colour as Windows packs it (COLORREF: red in the low byte).
constexpr uint32_t PackedColour(Rgb c) {
    return c.r | (static_cast<uint32_t>(c.g) << 8) | (static_cast<uint32_t>(c.b) << 16);
}
