#pragma once

#include <QString>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The order both result lists use. Titles compare by code point after canonical composition (NFC, then
// UTF-8 bytes, which order like code points), case-sensitive, so "Z…" comes before "a…" and a
// decomposed é equals a composed one; QString::compare would order by UTF-16 units instead. Sorts are
// stable: rows with equal keys keep their order, so a reload does not reshuffle them.
namespace listorder {

inline std::string normalizedTitle(const std::string& title) {
    return QString::fromStdString(title).normalized(QString::NormalizationForm_C).toStdString();
}

template <class Row, class TitleOf>
void sortByTitle(std::vector<Row>& rows, bool ascending, TitleOf titleOf) {
    std::vector<std::pair<std::string, Row>> keyed;
    keyed.reserve(rows.size());
    for (auto& row : rows) keyed.emplace_back(normalizedTitle(titleOf(row)), std::move(row));
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
        return ascending ? a.first < b.first : b.first < a.first;
    });
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = std::move(keyed[i].second);
}

template <class Row, class SizeOf>
void sortBySize(std::vector<Row>& rows, bool ascending, SizeOf sizeOf) {
    std::stable_sort(rows.begin(), rows.end(), [ascending, &sizeOf](const Row& a, const Row& b) {
        const std::int64_t left = sizeOf(a);
        const std::int64_t right = sizeOf(b);
        return ascending ? left < right : right < left;
    });
}

}  // namespace listorder
