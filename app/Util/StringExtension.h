#pragma once

#include <QString>

// True when nothing but white space and line ends is left once both ends are trimmed (Unicode
// separators, tabs, CR, LF and NEL included); an empty text is blank.
bool isBlank(const QString& text);
