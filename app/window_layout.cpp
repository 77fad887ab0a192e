// The main window's layout: the list on the left, the log pane on the right above the
// feedback band, the status bar along the bottom. At 96 DPI and the window's first size this
// is the layout of fixed pixels the window has always had, with the line under the button.
#include "app/window_layout.h"

#include <algorithm>

namespace {

constexpr int LIST_WIDTH = 405;
constexpr int LIST_MIN_WIDTH = 160; // the row names and their importance
constexpr int LOG_MIN_HEIGHT = 80;
constexpr int BAND_TOP_MARGIN = 7; // between the log pane and the QQ row
constexpr int FIELD_GAP = 8;       // between the QQ row and the problem row
constexpr int NOTICE_GAP = 4;      // between the problem row and the line under the button
constexpr int BAND_MARGIN = 5;     // below the band; also the button's bottom margin
constexpr int CAPTION_DROP = 3;    // a caption sits a little lower than its field
constexpr int BAND_LEFT = 10;      // from the band's left edge to the captions
constexpr int QQ_FIELD_WIDTH = 120;
constexpr int PROBLEM_FIELD_WIDTH = 220;
constexpr int FIELD_TO_BUTTON = 5;
constexpr int BUTTON_RIGHT = 70; // from the band's right edge to the button's left
constexpr int BUTTON_WIDTH = 60;

struct Scaled {
    int dpi;
    int operator()(int pixels) const { return ScaleForDpi(pixels, dpi); }
};

int BandHeight(const LayoutMeasures& m) {
    const Scaled s{m.dpi};
    return s(BAND_TOP_MARGIN) + m.fieldHeight + s(FIELD_GAP) + m.fieldHeight + s(NOTICE_GAP) +
           m.noticeHeight + s(BAND_MARGIN);
}

int BandMinWidth(const LayoutMeasures& m) {
    const Scaled s{m.dpi};
    return s(BAND_LEFT) + std::max(m.qqCaptionWidth, m.problemCaptionWidth) + m.fieldMinWidth +
           s(FIELD_TO_BUTTON) + s(BUTTON_RIGHT);
}

// What the log pane and the band beside the list need at least.
int RightMinWidth(const LayoutMeasures& m) {
    return std::max(BandMinWidth(m), m.logMinWidth);
}

Box Sized(int x, int y, int width, int height) {
    return {x, y, std::max(width, 0), std::max(height, 0)};
}

// The fields follow the band's width from the one it has at the window's first size, never
// below their minimum and never into the button.
int FieldWidth(int designWidth, int growth, int minWidth, int room) {
    return std::min(std::max(designWidth + growth, minWidth), room);
}

// The band between left and right, from top down: the QQ row, the problem row with the button
// beside both, and the line under the button.
void PlaceBand(const LayoutMeasures& m, int left, int right, int top, WindowLayout* layout) {
    const Scaled s{m.dpi};
    const int qqTop = top + s(BAND_TOP_MARGIN);
    const int problemTop = qqTop + m.fieldHeight + s(FIELD_GAP);
    const int noticeTop = problemTop + m.fieldHeight + s(NOTICE_GAP);
    const int drop = s(CAPTION_DROP);
    const int captionLeft = left + s(BAND_LEFT);
    const int buttonLeft = right - s(BUTTON_RIGHT);
    const int fieldsRight = buttonLeft - s(FIELD_TO_BUTTON);
    const int growth = (right - left) - (m.firstClientWidth - s(LIST_WIDTH));
    const int qqLeft = captionLeft + m.qqCaptionWidth;
    const int problemLeft = captionLeft + m.problemCaptionWidth;
    layout->qqLabel = Sized(captionLeft, qqTop + drop, m.qqCaptionWidth, m.fieldHeight);
    layout->problemLabel =
        Sized(captionLeft, problemTop + drop, m.problemCaptionWidth, m.fieldHeight);
    layout->qqEdit = Sized(
        qqLeft, qqTop, FieldWidth(s(QQ_FIELD_WIDTH), growth, m.fieldMinWidth, fieldsRight - qqLeft),
        m.fieldHeight);
    layout->problemEdit = Sized(
        problemLeft, problemTop,
        FieldWidth(s(PROBLEM_FIELD_WIDTH), growth, m.fieldMinWidth, fieldsRight - problemLeft),
        m.fieldHeight);
    layout->button = Sized(buttonLeft, qqTop + drop, s(BUTTON_WIDTH),
                           problemTop + m.fieldHeight - s(BAND_MARGIN) - (qqTop + drop));
    layout->notice =
        Sized(captionLeft, noticeTop, buttonLeft + s(BUTTON_WIDTH) - captionLeft, m.noticeHeight);
}

} // namespace

int ScaleForDpi(int pixels, int dpi) {
    const long long scaled = static_cast<long long>(pixels) * dpi;
    const long long half = LAYOUT_BASE_DPI / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / LAYOUT_BASE_DPI
                                        : (scaled - half) / LAYOUT_BASE_DPI);
}

WindowLayout LayOutWindow(const LayoutMeasures& m, int width, int height) {
    const Scaled s{m.dpi};
    WindowLayout layout;
    const int statusTop = height - m.statusHeight;
    const int bandTop = statusTop - BandHeight(m);
    layout.status = Sized(0, statusTop, width, m.statusHeight);
    layout.stacked = width - RightMinWidth(m) < s(LIST_MIN_WIDTH);
    // Stacked, the band has the whole width and the list shares the top with the log pane.
    const int listWidth = std::max(
        0, std::min(s(LIST_WIDTH), width - (layout.stacked ? m.logMinWidth : RightMinWidth(m))));
    layout.list = Sized(0, 0, listWidth, layout.stacked ? bandTop : statusTop);
    layout.log = Sized(listWidth, 0, width - listWidth, bandTop);
    PlaceBand(m, layout.stacked ? 0 : listWidth, width, bandTop, &layout);
    return layout;
}

void SmallestClientArea(const LayoutMeasures& m, int* width, int* height) {
    const Scaled s{m.dpi};
    *width = s(LIST_MIN_WIDTH) + RightMinWidth(m);
    *height = m.statusHeight + BandHeight(m) + s(LOG_MIN_HEIGHT);
}
