#include "Util/StringExtension.h"

bool isBlank(const QString& text) {
    // QChar::isSpace covers the Unicode separator categories and the control characters that end
    // lines, which is the set the form treats as blank.
    return text.trimmed().isEmpty();
}
