#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace kelvra {

// A text that most records leave empty (an icon name, an error): one pointer, where a string takes
// 32 bytes. Scans keep 10^5 records at once and every byte of them is memory faulted in. Reads as a
// const std::string; the empty text holds nothing.
class SparseText {
public:
    SparseText() = default;
    SparseText(std::string text) { assign(std::move(text)); }
    SparseText(const char* text) { assign(std::string(text)); }
    SparseText(const SparseText& other) { assign(other.str()); }
    SparseText(SparseText&&) noexcept = default;
    SparseText& operator=(const SparseText& other) {
        if (this != &other) assign(other.str());
        return *this;
    }
    SparseText& operator=(SparseText&&) noexcept = default;
    SparseText& operator=(std::string text) {
        assign(std::move(text));
        return *this;
    }
    SparseText& operator=(const char* text) { return *this = std::string(text); }

    const std::string& str() const { return text_ ? *text_ : none(); }
    operator const std::string&() const { return str(); }
    bool empty() const { return !text_; }
    std::size_t size() const { return str().size(); }
    const char* c_str() const { return str().c_str(); }

    friend bool operator==(const SparseText& a, const SparseText& b) { return a.str() == b.str(); }
    friend bool operator==(const SparseText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SparseText& a, const char* b) { return a.str() == b; }
    friend std::string operator+(const SparseText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const SparseText& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const SparseText& b) { return a + b.str(); }
    friend std::ostream& operator<<(std::ostream& out, const SparseText& text) { return out << text.str(); }

private:
    static const std::string& none() {
        static const std::string nothing;
        return nothing;
    }
    void assign(std::string text) {
        if (text.empty()) {
            text_.reset();
        } else {
            text_ = std::make_unique<std::string>(std::move(text));
        }
    }

    std::unique_ptr<std::string> text_;
};

}  // namespace kelvra
