// The main window's layout as arithmetic: where each control goes for a client size, from the
// measures of the screen it is on (its DPI, the fonts' heights and widths). Platform-free.
//
// The feedback band (two captioned fields, the report button and the line under it) and the
// log pane get their minimum usable width first; the list takes the rest, up to its own width.
// When even that leaves the list too narrow, the band runs under the list as well.
#pragma once

// The window's figures in pixels at 96 DPI, scaled to the screen's DPI.
constexpr int LAYOUT_BASE_DPI = 96;
constexpr int WINDOW_WIDTH = 850;
constexpr int WINDOW_HEIGHT = 400;
constexpr int STATUS_HEIGHT = 20;
constexpr int FIELD_HEIGHT = 20;
constexpr int QQ_CAPTION_WIDTH = 95;
constexpr int PROBLEM_CAPTION_WIDTH = 120;
// The smallest usable field and log pane, in average characters of their fonts.
constexpr int FIELD_MIN_CHARS = 10;
constexpr int LOG_MIN_CHARS = 25;

struct Box {
    int x, y, width, height;
};

// What the layout needs to know of the screen; every length in pixels of that screen.
struct LayoutMeasures {
    int dpi = LAYOUT_BASE_DPI;
    int fieldHeight = FIELD_HEIGHT; // an edit: its font's line and its borders
    int noticeHeight = 0;           // the line under the button
    int statusHeight = STATUS_HEIGHT;
    int fieldMinWidth = 0; // an edit showing FIELD_MIN_CHARS characters, borders included
    int logMinWidth = 0;   // the pane showing LOG_MIN_CHARS characters beside its scroll bar
    int qqCaptionWidth = QQ_CAPTION_WIDTH; // each caption wide enough for its text
    int problemCaptionWidth = PROBLEM_CAPTION_WIDTH;
    int firstClientWidth = 0; // the client width of the window at its full first size
};

struct WindowLayout {
    Box list, log, status, button, qqLabel, problemLabel, qqEdit, problemEdit, notice;
    bool stacked = false; // the band runs under the list as well as under the log pane
};

// A length given in pixels at 96 DPI, on a screen of this DPI (rounded as MulDiv rounds).
int ScaleForDpi(int pixels, int dpi);

// Where every control goes in a client area of width x height.
WindowLayout LayOutWindow(const LayoutMeasures& measures, int width, int height);

// The smallest client area in which every control keeps its minimum with the list beside the
// log pane.
void SmallestClientArea(const LayoutMeasures& measures, int* width, int* height);
