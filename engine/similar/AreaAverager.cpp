/*
 * Resamples a picture onto a fixed grid in two passes per call: add first spreads one row's pixels
 * over the grid columns into a scratch row, then spreads that scratch row over the grid rows into
 * the running sums. begin must come before any add, since it builds the per-axis coverage tables
 * that add indexes by x and y. cells then turns the sums into bytes.
 */
#include "engine/similar/AreaAverager.h"

#include <algorithm>
#include <cmath>

namespace kelvra {

AreaAverager::AxisCover::AxisCover(int sourceLength, int gridLength) {
    first.reserve(static_cast<std::size_t>(sourceLength) + 1);
    // Example: 3 pixels onto 2 cells gives scale 2/3; pixel 1 spans [0.667, 1.333), giving 0.333
    // to cell 0 and 0.333 to cell 1, and cell 0 totals 0.667 + 0.333 = 1.
    const double scale = static_cast<double>(gridLength) / sourceLength;
    for (int i = 0; i < sourceLength; ++i) {
        first.push_back(static_cast<std::uint32_t>(cells.size()));
        const double from = i * scale, to = (i + 1) * scale;
        // The clamp keeps the starting cell inside the grid when rounding pushes floor(from) to
        // gridLength.
        const int firstCell = std::clamp(static_cast<int>(std::floor(from)), 0, gridLength - 1);
        for (int cell = firstCell; cell < gridLength && cell < to; ++cell) {
            const double weight = std::min<double>(to, cell + 1) - std::max<double>(from, cell);
            if (weight > 0) cells.emplace_back(cell, weight);
        }
    }
    // The closing entry lets first[i + 1] − first[i] be pixel i's cell count for every i, the last
    // included.
    first.push_back(static_cast<std::uint32_t>(cells.size()));
}

// Sizes below 1 become 1, so the grid and both buffers are never empty; the sums are zeroed only
// here, so one averager serves one picture.
AreaAverager::AreaAverager(int gridWidth, int gridHeight)
    : gridWidth_(std::max(gridWidth, 1)),
      gridHeight_(std::max(gridHeight, 1)),
      sums_(static_cast<std::size_t>(gridWidth_) * gridHeight_ * 4, 0.0),
      rowSums_(static_cast<std::size_t>(gridWidth_) * 4, 0.0) {}

bool AreaAverager::begin(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    axes_.clear();
    axes_.emplace_back(width, gridWidth_);
    axes_.emplace_back(height, gridHeight_);
    return true;
}

void AreaAverager::add(int y, int x0, int step, int count, const std::uint8_t* rgba) {
    const AxisCover& columns = axes_[0];
    const AxisCover& rows = axes_[1];
    // Cleared on each call because one call carries pixels of a single source row y.
    std::fill(rowSums_.begin(), rowSums_.end(), 0.0);
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* pixel = rgba + 4 * i;
        // Colour is multiplied by alpha while alpha is summed as is; e.g. (200, 100, 0, 128) adds
        // about 100.4, 50.2, 0 and 128, each times the cell weight.
        const double alpha = pixel[3] / 255.0;
        const double r = pixel[0] * alpha, g = pixel[1] * alpha, b = pixel[2] * alpha;
        const int x = x0 + i * step;
        for (std::uint32_t k = columns.first[x]; k < columns.first[x + 1]; ++k) {
            const auto [cell, weight] = columns.cells[k];
            double* target = rowSums_.data() + 4 * cell;
            target[0] += weight * r;
            target[1] += weight * g;
            target[2] += weight * b;
            target[3] += weight * pixel[3];
        }
    }
    for (std::uint32_t k = rows.first[y]; k < rows.first[y + 1]; ++k) {
        const auto [cellRow, weight] = rows.cells[k];
        double* target = sums_.data() + static_cast<std::size_t>(cellRow) * gridWidth_ * 4;
        for (std::size_t c = 0; c < rowSums_.size(); ++c) target[c] += weight * rowSums_[c];
    }
}

std::vector<std::uint8_t> AreaAverager::cells() const {
    std::vector<std::uint8_t> values(sums_.size());
    for (std::size_t i = 0; i < sums_.size(); ++i)
        values[i] = static_cast<std::uint8_t>(std::clamp(std::lround(sums_[i]), 0L, 255L));
    return values;
}

}  // namespace kelvra
