#pragma once

#include <exception>
#include <string>

namespace zerade {

// Base of every error the library throws. Errors carry no message text: callers tell them apart by
// kind (the error type's name) and code (the case's position in its enumeration, stable across releases).
class Error : public std::exception {
public:
    Error(const char* kind, int code) noexcept;

    const char* kind() const noexcept { return kind_; }
    int code() const noexcept { return code_; }
    // The kind qualified by the library's name, as error domains are written ("Zerade.ZipError").
    std::string domain() const;
    const char* what() const noexcept override { return what_; }

private:
    const char* kind_;
    int code_;
    char what_[64];
};

}  // namespace zerade
