#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "Util/LogService.h"

// How often `text` stands in the shared log file now.
inline int logLines(const std::string& text) {
    LogService().log->flush();
    std::ifstream file(LogService().logPath);
    std::stringstream read;
    read << file.rdbuf();
    const std::string all = read.str();
    int count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
    return count;
}
