#pragma once

#include <string>

// Whether the application may read the user's protected data, inferred by reading one probe file.
// Nothing on this system is gated behind such a permission, so a probe file that does not exist
// answers `authorized`; one that exists but cannot be read answers `denied`.
class PermissionService {
public:
    enum class FDAAuthorizationStatus { denied, authorized, notDetermined };

    static PermissionService& default_();

    // The case name: "denied", "authorized", "notDetermined".
    static std::string description(FDAAuthorizationStatus status);

    // The probe file: <home>/Library/Safari/History.db, fixed when the service is made.
    std::string userHomeFolderPath;

    // Probes now; nothing is cached.
    FDAAuthorizationStatus authorizationStatus() const;
    // Opens the help page on granting access (there is no settings pane to open here).
    void openPreference();

    static constexpr const char* helpPageAddress = "https://www.kelvra.com/help/full-disk-access";

private:
    PermissionService();
};
