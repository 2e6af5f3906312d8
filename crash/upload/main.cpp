#include <cstring>
#include <iostream>

#include "crash/upload/CrashpostInfo.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << crashwell::crashpostVersion() << "\n";
        return 0;
    }
    std::cerr << "usage: Crashpost NAME VERSION SYSTEM_VERSION USER_ID DEVICE_NAME CONTENT\n";
    return 2;
}
