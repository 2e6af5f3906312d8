#pragma once

#include <string>

#include "Zerade/Shared/Error.h"

namespace zeradetest {

// "Kind code" of the Zerade error `body` throws, or "no error".
template <typename Body>
std::string thrownBy(Body&& body) {
    try {
        body();
        return "no error";
    } catch (const zerade::Error& error) {
        return std::string(error.kind()) + " " + std::to_string(error.code());
    }
}

template <typename E>
std::string named(typename E::Case c) {
    const E error(c);
    return std::string(error.kind()) + " " + std::to_string(error.code());
}

}  // namespace zeradetest
