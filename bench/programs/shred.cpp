// Shreds each file named on the command line the way the shredder does in-process: three synced
// overwrite passes and a read-back, then removal. Exits 1 when any file failed.
#include <unistd.h>

#include <iostream>

#include "engine/clean/ShredFileService.h"

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const auto result = kelvra::ShredFileService(argv[i]).shredFile();
        if (!kelvra::ShredFileService::succeeded(result) || ::unlink(argv[i]) != 0) {
            std::cerr << argv[i] << ": " << kelvra::ShredFileService::message(result) << "\n";
            status = 1;
        }
    }
    return status;
}
