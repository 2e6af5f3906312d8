/*
 * Text helpers that count positions in user-perceived characters through ICU. characterStarts
 * breaks the UTF-16 form of a text into grapheme clusters. asciiValues, positionOf and substring
 * then turn these cluster boundaries into character indexes or ranges. The UTF-8 checks and repair
 * work byte by byte with ICU's U8_NEXT. md5 lower-cases the digest produced by MD5.
 */
#include "engine/core/StringExtension.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "engine/core/MD5.h"

namespace kelvra {

namespace {

// UTF-16 offsets where each character starts, plus the text's length at the end.
std::vector<int32_t> characterStarts(const icu::UnicodeString& text) {
    std::vector<int32_t> starts;
    UErrorCode status = U_ZERO_ERROR;
    // If ICU cannot create the break iterator, the code below falls back to one entry per code
    // point: a surrogate pair stays one character, but a combining mark becomes a character of its
    // own.
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) starts.push_back(i);
        starts.push_back(text.length());
        return starts;
    }
    it->setText(text);
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) starts.push_back(p);
    // Adds the closing length when it is missing; for an empty text the iterator's first boundary
    // is 0, which already equals the length, so starts is {0}.
    if (starts.empty() || starts.back() != text.length()) starts.push_back(text.length());
    return starts;
}

// Number of characters that start before `offset`.
long characterIndex(const std::vector<int32_t>& starts, int32_t offset) {
    // The final sentinel is left out of the search; with starts {0,1,3,4} and offset 2,
    // upper_bound over {0,1,3} lands at position 2, giving character 1, the cluster that holds
    // offset 2.
    return static_cast<long>(std::upper_bound(starts.begin(), starts.end() - 1, offset) - starts.begin()) - 1;
}

}  // namespace

std::vector<std::uint8_t> asciiValues(const std::string& text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    const auto starts = characterStarts(unicode);
    std::vector<std::uint8_t> values;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        const icu::UnicodeString character = unicode.tempSubStringBetween(starts[i], starts[i + 1]);
        // Only clusters made of a single UTF-16 unit below 0x80 are kept; "é", emoji and other
        // clusters are dropped.
        if (character.length() == 1 && character.charAt(0) < 0x80) {
            values.push_back(static_cast<std::uint8_t>(character.charAt(0)));
        } else if (character == icu::UnicodeString(u"\r\n")) {
            values.push_back('\n');
        }
    }
    return values;
}

long positionOf(const std::string& text, const std::string& sub, bool backwards) {
    if (sub.empty()) return -1;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    const auto starts = characterStarts(unicode);
    if (!backwards) {
        // indexOf compares UTF-16 units, so the match may start inside a cluster; characterIndex
        // maps it to the cluster that contains it.
        const int32_t found = unicode.indexOf(icu::UnicodeString::fromUTF8(sub));
        return found < 0 ? -1 : characterIndex(starts, found);
    }
    // Compare decomposed forms, remembering for each decomposed unit which character it came from.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return -1;
    icu::UnicodeString decomposed;
    std::vector<long> owner;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        const icu::UnicodeString piece = nfd->normalize(unicode.tempSubStringBetween(starts[i], starts[i + 1]), status);
        decomposed.append(piece);
        // owner gets one entry per decomposed unit, so any match offset in decomposed maps back to
        // its source character.
        owner.insert(owner.end(), static_cast<std::size_t>(piece.length()), static_cast<long>(i));
    }
    const icu::UnicodeString needle = nfd->normalize(icu::UnicodeString::fromUTF8(sub), status);
    // ICU calls do nothing once status holds a failure, so one check after all the normalize calls
    // catches any earlier one.
    if (U_FAILURE(status) || needle.isEmpty()) return -1;
    const int32_t found = decomposed.lastIndexOf(needle);
    return found < 0 ? -1 : owner[static_cast<std::size_t>(found)];
}

std::string substring(const std::string& text, long lower, long upper) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    const auto starts = characterStarts(unicode);
    const long count = static_cast<long>(starts.size()) - 1;
    // count is the number of characters, so upper may equal count as the end: for "abc", (0,3)
    // gives "abc" and (2,4) gives "error".
    if (lower < 0 || upper < lower || upper > count) return "error";
    std::string result;
    unicode.tempSubStringBetween(starts[static_cast<std::size_t>(lower)], starts[static_cast<std::size_t>(upper)])
        .toUTF8String(result);
    return result;
}

std::string md5(const std::string& text) {
    std::string digest = MD5(text);
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return digest;
}

bool isValidUTF8(const std::string& bytes) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // U8_NEXT advances i past one sequence and sets c to a negative value when the sequence is
        // ill-formed.
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string repairedUTF8(const std::string& bytes) {
    if (isValidUTF8(bytes)) return bytes;
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    std::string out;
    out.reserve(bytes.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // Each ill-formed sequence consumed by one U8_NEXT call becomes a single U+FFFD, and
        // well-formed sequences are copied byte for byte.
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        }
    }
    return out;
}

std::string repairedUTF8(std::string&& bytes) {
    // Valid input is moved out unchanged; invalid input goes through the copying overload.
    if (isValidUTF8(bytes)) return std::move(bytes);
    return repairedUTF8(static_cast<const std::string&>(bytes));
}

}  // namespace kelvra
