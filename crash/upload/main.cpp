#include <syslog.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "crash/upload/CrashpostInfo.h"
#include "crash/upload/UploadToService.h"

// Started by the crash capture with six values; sends what it has and always exits 0, since nobody
// waits for it.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << crashwell::crashpostVersion() << "\n";
        return 0;
    }
    openlog("Crashpost", LOG_PID, LOG_USER);
    // The values are taken as given: joined and split again at line feeds, one holding a line feed
    // would shift every later field.
    if (argc - 1 >= 6) {
        crashwell::UploadToService service(std::vector<std::string>(argv + 1, argv + 7),
                                           crashwell::UploadOptions::production());
        service.uploadToService();
    }
    syslog(LOG_DEBUG, "QVTest Crashpost Finish");
    return 0;
}
