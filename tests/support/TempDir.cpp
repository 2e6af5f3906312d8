/*
 * Creates a uniquely named scratch folder under the system temporary folder, lets tests write
 * files into it, and deletes the whole tree when the object is destroyed. ScopedEnv sets an
 * environment variable for its lifetime and then restores either the earlier value or the unset
 * state. Both use the POSIX calls mkdtemp, setenv and unsetenv.
 */
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so after the call this same string holds the
    // created folder's path; data() gives it the writable buffer it needs.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvra-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        // Throwing here means no TempDir ever exists without a folder behind it.
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // Only error_code overloads are used below, so the destructor never throws; an error just ends
    // the walk or leaves files behind.
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Links are skipped so that permissions, which follow links, are never added to a folder
        // outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& content) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // Binary mode writes the bytes exactly as given, with no newline translation.
    std::ofstream out(file, std::ios::binary);
    out << content;
    return file;
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    // The old value is copied into oldValue_ before setenv runs, because setenv may invalidate the
    // pointer getenv returned.
    if (const char* old = std::getenv(name_.c_str())) {
        hadValue_ = true;
        oldValue_ = old;
    }
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    // hadValue_ keeps a variable that was set, even to an empty value, apart from one that was
    // never set, so the right call restores it.
    if (hadValue_) {
        setenv(name_.c_str(), oldValue_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

}  // namespace testsupport
