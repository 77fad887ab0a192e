// The result list: its fixed rows, the coloured result cells, the "详情" links and the cells
// that the checks write.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

// Sub-items of a row: its fixed texts, then the cells that the checks write.
constexpr int CELL_NAME = 0;
constexpr int CELL_IMPORTANCE = 1;
constexpr int CELL_RESULT = 2;
constexpr int CELL_DETAILS = 3;
constexpr int CELL_REPAIR = 4;

// Inserts the columns and the fourteen items, sets the captions and the button text,
// disables the report button and removes the two file commands from the menu.
bool FillResultList();

// WM_NOTIFY/NM_CUSTOMDRAW of the list: the colours of the result, details and repair cells.
LRESULT OnResultListCustomDraw(NMLVCUSTOMDRAW* draw);

// Replaces the list's window procedure: a "详情" cell shows the hand cursor and acts as a
// link on click, and clicks never select an item.
void SubclassResultList();

// Shows only the lines of the row at this list item in the log pane, under a link back to
// the whole log.
void ShowRowLines(int item);

// Empties the result, details and repair cells of every check row (start of a run).
void ClearCheckRows();

// The text of one cell of a result row as the list shows it. Window thread.
std::wstring RowCellText(int row, int subItem);

// Writes one cell of a result row (row id, not item index); usable from the worker thread.
void SetRowCell(int row, int subItem, const wchar_t* text);
