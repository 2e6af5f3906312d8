#include <cstring>
#include <iostream>

#include "helper-tool/HelperInfo.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << helper::helperVersion() << "\n";
        return 0;
    }
    std::cerr << "usage: com.kelvra.KelvraZadirorHelper --socket PATH\n";
    return 2;
}
