/*
 * Looks up interface text by passing the key to the language-switching utility.
 */
#include "Util/LocalizationInfo.h"

#include "Util/SwitchLanguageUtil.h"

QString LocalizationInfo::valueOf(const QString& key) {
    return SwitchLanguageUtil::getLocalString(key);
}
