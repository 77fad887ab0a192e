// The result list: its fixed rows, the coloured result cells, the "详情" links and the cells
// that the checks write, shown from the run's results.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "results/log_rows.h"

#include <string>

// Inserts the columns and the fourteen items, sets the captions and the button text,
// disables the report button and removes the two file commands from the menu.
bool FillResultList();

// WM_NOTIFY/NM_CUSTOMDRAW of the list: the colours of the result, details and repair cells.
LRESULT OnResultListCustomDraw(NMLVCUSTOMDRAW* draw);

// Replaces the list's window procedure: a "详情" cell shows the hand cursor and acts as a
// link on click, and clicks never select an item. The keyboard moves the focus from row to
// row without selecting any; Enter or Space opens the focused row's "详情".
// Creates the tooltip that shows the cause and next step of the row under the pointer.
void SubclassResultList();

// Shows only the lines of the row at this list item in the log pane, under a link back to
// the whole log.
void ShowRowLines(int item);

// The presenter's cell hook: the list shows the cell as the run's results hold it. Any thread:
// another thread's cells are shown by the window thread (WM_CELLS_PENDING).
void ShowRowCell(int row, int cell);

// WM_CELLS_PENDING: shows the cells other threads changed since the last time.
void ShowPendingCells();

// The text of one cell of a result row as the list shows it. Window thread.
std::wstring RowCellText(int row, int cell);
