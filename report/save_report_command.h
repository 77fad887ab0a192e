// The "保存报告" command of the File menu.
#pragma once

// Lets the user choose where to save the report of the last ended run (the Save As dialog,
// proposing a report name in the Documents folder) and writes it there as the reports kept
// after a failed upload are written. Logs nothing; a failed save shows the system's error
// text. Does nothing while a run is in progress or before any run has ended.
void SaveReportAs();
