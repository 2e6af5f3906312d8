#pragma once

#include <functional>
#include <optional>
#include <string>

namespace testsupport {

// Runs `body` in a forked child that first drops to the unprivileged account "nobody" (when the
// tests run as root, as CI does; otherwise the child keeps the current account) and hands back the
// text the body returned. Nothing when the child could not be made or did not finish normally.
// The body must only touch the file system and memory: the child ends with _exit.
std::optional<std::string> runAsNobody(const std::function<std::string()>& body);

// Whether the tests can make files that belong to another account.
bool canChangeOwners();

// The user and group ids of "nobody".
unsigned nobodyUid();
unsigned nobodyGid();

}  // namespace testsupport
