/*
 * Turns the bytes of a localization file into a key-to-value hash, and caches whole files by path.
 * The bytes are decoded by their byte-order mark, then a scanner walks the text once with a single
 * cursor, skipping blanks and comments between tokens. On a malformed spot it returns what it has
 * gathered, with the spot's offset. The loader pairs each parsed table with its file's change
 * stamp, so a changed file is parsed again on the next load.
 */
#include "Util/LocalizationTable.h"

#include "Util/FileStamp.h"
#include "Util/LogService.h"

#include <QFile>
#include <QStringDecoder>

#include <map>
#include <mutex>

namespace {

// Holds only a reference to the text, so the string must outlive the parser; parse keeps its
// decoded text alive through the whole run.
class Parser {
public:
    explicit Parser(const QString& text) : text_(text) {}

    // A later duplicate key replaces the earlier value, since QHash::insert overwrites.
    LocalizationTable::Entries run(QString* error) {
        LocalizationTable::Entries entries;
        // The loop also ends when a block comment is left open; failed_ tells that case apart
        // after the loop.
        while (skipSpaceAndComments() && position_ < text_.size()) {
            QString key;
            QString value;
            if (!token(key)) return fail(entries, error, "a key");
            skipSpaceAndComments();
            if (peek() == QLatin1Char(';')) {
                value = key;
            } else {
                if (peek() != QLatin1Char('=')) return fail(entries, error, "\"=\"");
                ++position_;
                skipSpaceAndComments();
                if (!token(value)) return fail(entries, error, "a value");
                skipSpaceAndComments();
                if (peek() != QLatin1Char(';')) return fail(entries, error, "\";\"");
            }
            ++position_;
            entries.insert(key, value);
        }
        if (failed_) return fail(entries, error, "the end of a comment");
        return entries;
    }

private:
    QChar peek() const { return position_ < text_.size() ? text_[position_] : QChar(); }

    // The offset counts UTF-16 code units of the decoded text, not bytes of the file.
    LocalizationTable::Entries fail(const LocalizationTable::Entries& entries, QString* error, const char* expected) {
        if (error) *error = QStringLiteral("expected %1 at offset %2").arg(QLatin1String(expected)).arg(position_);
        return entries;
    }

    // False only for an unterminated block comment.
    bool skipSpaceAndComments() {
        while (position_ < text_.size()) {
            const QChar c = text_[position_];
            if (c.isSpace()) {
                ++position_;
            } else if (text_.mid(position_, 2) == QLatin1String("/*")) {
                const qsizetype end = text_.indexOf(QLatin1String("*/"), position_ + 2);
                if (end < 0) {
                    failed_ = true;
                    position_ = text_.size();
                    return false;
                }
                position_ = end + 2;
            } else if (text_.mid(position_, 2) == QLatin1String("//")) {
                // A line comment with no newline after it runs to the end of the text.
                const qsizetype end = text_.indexOf(QLatin1Char('\n'), position_);
                position_ = end < 0 ? text_.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    // A quoted token may be empty, but a bare one needs at least one allowed character, so an
    // empty bare token fails.
    bool token(QString& out) {
        if (peek() == QLatin1Char('"')) return quoted(out);
        const qsizetype start = position_;
        while (position_ < text_.size()) {
            const QChar c = text_[position_];
            if (!(c.isLetterOrNumber() || QStringLiteral("_.-:$").contains(c))) break;
            ++position_;
        }
        out = text_.mid(start, position_ - start);
        return !out.isEmpty();
    }

    // Reads exactly `digits` hex digits in either case; for "00e9" the value goes 0, 0, 14, 233.
    bool hex(int digits, char32_t& value) {
        value = 0;
        for (int i = 0; i < digits; ++i) {
            if (position_ >= text_.size()) return false;
            const int digit = QStringLiteral("0123456789abcdef").indexOf(text_[position_].toLower());
            if (digit < 0) return false;
            value = value * 16 + char32_t(digit);
            ++position_;
        }
        return true;
    }

    // Starts on the opening quote; text that ends before the closing quote, or inside an escape,
    // fails.
    bool quoted(QString& out) {
        ++position_;
        out.clear();
        while (position_ < text_.size()) {
            const QChar c = text_[position_++];
            if (c == QLatin1Char('"')) return true;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (position_ >= text_.size()) return false;
            const QChar e = text_[position_++];
            switch (e.unicode()) {
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'r': out += QLatin1Char('\r'); break;
            // Both forms read four hex digits, so one escape yields one UTF-16 code unit.
            case 'u':
            case 'U': {
                char32_t value = 0;
                if (!hex(4, value)) return false;
                out += QChar(char16_t(value));
                break;
            }
            default:
                // Up to three octal digits in all: \101 gives 1*64+0*8+1 = 65, which is 'A'.
                if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
                    int value = e.unicode() - '0';
                    for (int i = 0; i < 2 && peek() >= QLatin1Char('0') && peek() <= QLatin1Char('7'); ++i) {
                        value = value * 8 + (text_[position_++].unicode() - '0');
                    }
                    out += QChar(char16_t(value));
                } else {
                    out += e;  // \" \\ \' and any other character stand for themselves
                }
            }
        }
        return false;
    }

    const QString& text_;
    qsizetype position_ = 0;
    bool failed_ = false;
};

// A UTF-16 byte-order mark picks the byte order and is dropped before decoding; anything else is
// read as UTF-8, with a UTF-8 mark dropped.
QString decode(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                                      QStringDecoder::Flag::ConvertInitialBom);
        return decoder(bytes.mid(2));
    }
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
}


}  // namespace

LocalizationTable::Entries LocalizationTable::parse(const QByteArray& bytes, QString* error) {
    const QString text = decode(bytes);
    return Parser(text).run(error);
}

std::shared_ptr<const LocalizationTable::Entries> LocalizationTable::load(const std::string& path) {
    struct Cached {
        std::string stamp;
        std::shared_ptr<const Entries> entries;
    };
    static std::mutex mutex;  // guards cache
    static std::map<std::string, Cached> cache;

    // An empty stamp gives null without touching the cache.
    const std::string stamp = fileChangeStamp(path);
    if (stamp.empty()) return nullptr;
    {
        std::lock_guard lock(mutex);
        if (auto found = cache.find(path); found != cache.end() && found->second.stamp == stamp) return found->second.entries;
    }
    // The lock is not held while reading and parsing, so two threads may parse the same file at
    // once; the last one to store wins.
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    QString error;
    auto entries = std::make_shared<const Entries>(parse(file.readAll(), &error));
    // A parse failure is only logged, and the entries before the bad spot are still cached and
    // returned.
    if (!error.isEmpty()) LOG_ERROR("{}: {}", path, error.toStdString());
    std::lock_guard lock(mutex);
    // Callers holding an earlier table keep it through their shared pointer after this replaces
    // it. Entries are never removed.
    cache[path] = {stamp, entries};
    return entries;
}
