#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "Zerade/Shared/CRC.h"
#include "Zerade/Shared/Error.h"
#include "Zerade/Shared/SwappableInteger.h"

namespace zerade {

class BufferedReaderError : public Error {
public:
    enum Case { notEnoughData };

    explicit BufferedReaderError(Case c = notEnoughData) noexcept : Error("BufferedReaderError", c), case_(c) {}
    Case errorCase() const noexcept { return case_; }
    friend bool operator==(const BufferedReaderError&, const BufferedReaderError&) { return true; }

private:
    Case case_;
};

class UnsafeReadingBuffer;

// Reads fields from input that arrives in chunks of any size. A field that straddles a chunk's end
// is not read piecemeal: the chunk's unread tail is saved, the read fails with notEnoughData, and the
// same read repeated on the next chunk completes the field from the saved bytes. Every consumed byte
// is added once, in stream order, to the optional running checksum.
class BufferedReader {
public:
    explicit BufferedReader(bool littleEndian) noexcept : littleEndian_(littleEndian) {}

    bool littleEndian() const noexcept { return littleEndian_; }
    void setLittleEndian(bool value) noexcept { littleEndian_ = value; }
    std::optional<CRC<std::uint32_t>>& checksum() noexcept { return checksum_; }
    void setChecksum(std::optional<CRC<std::uint32_t>> checksum) noexcept { checksum_ = std::move(checksum); }
    const std::optional<Bytes>& bufferedData() const noexcept { return bufferedData_; }
    void setBufferedData(std::optional<Bytes> data) { bufferedData_ = std::move(data); }

    // Runs `body(UnsafeReadingBuffer&)` over the chunk and returns how many of its bytes the body used
    // (consumed or saved). A failure of the body propagates unchanged.
    template <typename Body>
    std::int64_t read(const std::uint8_t* bytes, std::int64_t count, Body&& body);

private:
    friend class UnsafeReadingBuffer;

    bool littleEndian_;
    std::optional<CRC<std::uint32_t>> checksum_;
    // Bytes of earlier chunks not yet consumed: the beginning of the field whose read failed last.
    std::optional<Bytes> bufferedData_;
};

// A view over one chunk while it is being read, bound to its reader; valid while the chunk's memory is.
class UnsafeReadingBuffer {
public:
    UnsafeReadingBuffer(const std::uint8_t* start, std::int64_t count, BufferedReader& reader) noexcept
        : start_(start), count_(count), reader_(reader) {}

    const std::uint8_t* start() const noexcept { return start_; }
    std::int64_t count() const noexcept { return count_; }

    // Hands `body` a pointer to `n` contiguous bytes (in the chunk itself when nothing is saved) and
    // returns its value. Throws BufferedReaderError.notEnoughData after saving the chunk's unread bytes.
    template <typename Body>
    auto read(std::int64_t n, Body&& body) -> decltype(body(static_cast<const std::uint8_t*>(nullptr)));

    template <SwappableInteger T>
    T readInteger() {
        const T raw = read(sizeof(T), [](const std::uint8_t* p) { return loadHostOrder<T>(p); });
        return reader_.littleEndian_ ? fromLittleEndian(raw) : fromBigEndian(raw);
    }

    // The bytes before `terminator`; the terminator is consumed but not returned.
    Bytes readUntil(std::uint8_t terminator);
    Bytes read(std::int64_t n);

private:
    std::int64_t savedCount() const noexcept {
        return reader_.bufferedData_ ? static_cast<std::int64_t>(reader_.bufferedData_->size()) : 0;
    }
    void readIntoBuffer();

    const std::uint8_t* start_;
    std::int64_t count_;
    BufferedReader& reader_;
};

template <typename Body>
std::int64_t BufferedReader::read(const std::uint8_t* bytes, std::int64_t count, Body&& body) {
    UnsafeReadingBuffer buffer(bytes, count, *this);
    std::forward<Body>(body)(buffer);
    return count - buffer.count();
}

template <typename Body>
auto UnsafeReadingBuffer::read(std::int64_t n, Body&& body) -> decltype(body(static_cast<const std::uint8_t*>(nullptr))) {
    std::int64_t saved = savedCount();
    if (saved + count_ < n) {
        readIntoBuffer();
        throw BufferedReaderError(BufferedReaderError::notEnoughData);
    }
    if (saved > 0 && saved < n) {
        const std::int64_t missing = n - saved;
        reader_.bufferedData_->insert(reader_.bufferedData_->end(), start_, start_ + missing);
        start_ += missing;
        count_ -= missing;
        saved = n;
    }
    if (saved == 0) {
        if (reader_.checksum_) reader_.checksum_->add(start_, static_cast<std::size_t>(n));
        const std::uint8_t* field = start_;
        start_ += n;
        count_ -= n;
        return body(field);
    }
    Bytes& savedBytes = *reader_.bufferedData_;
    if (reader_.checksum_) reader_.checksum_->add(savedBytes.data(), static_cast<std::size_t>(n));
    struct EraseFront {
        Bytes& bytes;
        std::int64_t n;
        ~EraseFront() { bytes.erase(bytes.begin(), bytes.begin() + n); }
    } erase{savedBytes, n};
    return body(savedBytes.data());
}

}  // namespace zerade
