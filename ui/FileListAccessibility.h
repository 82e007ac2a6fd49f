#pragma once

class QWidget;

// The file list page for the keyboard and screen readers: names for the controls whose text or
// picture says too little ("..." buttons, the list, the edit box), descriptions for every button,
// and the Tab order of the page's layout — the list, the buttons beside it from top to bottom,
// Convert, then Settings and the output controls below, left to right.
void DescribeFileListPage(QWidget& page);
