// email-pattern < LINES
// Reads UTF-8 lines on standard input and prints, for each, 1 or 0 (whether the feedback form takes it
// as an e-mail address), a tab and the line.
#include <QString>

#include <iostream>
#include <string>

#include "Controller/OtherControllers/FeedbackViewController.h"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        const bool valid = FeedbackViewController::validateText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        std::cout << (valid ? '1' : '0') << '\t' << line << '\n';
    }
    return 0;
}
