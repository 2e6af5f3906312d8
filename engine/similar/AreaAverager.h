#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace kelvra {

// Shrinks or stretches a picture onto a grid by area averaging over premultiplied colour: each
// cell is the average of the picture over the cell's area, transparent parts counting as black.
// Pixels may arrive in any order, each once, as PictureDecoder delivers them.
class AreaAverager {
public:
    AreaAverager(int gridWidth, int gridHeight);

    // The source size; false for an empty picture.
    bool begin(int width, int height);
    void add(int y, int x0, int step, int count, const std::uint8_t* rgba);

    // Premultiplied R, G, B and alpha of each cell, row-major, each rounded to 0…255.
    std::vector<std::uint8_t> cells() const;

private:
    // How the source pixels of one axis cover the cells: pixel i spans [i·G/n, (i + 1)·G/n) in
    // cell units; its weight in a cell is the overlap, so the weights of a cell add up to 1.
    struct AxisCover {
        std::vector<std::uint32_t> first;  // per source index, offset into `cells`; one extra at the end
        std::vector<std::pair<int, double>> cells;
        AxisCover(int sourceLength, int gridLength);
    };

    int gridWidth_;
    int gridHeight_;
    std::vector<AxisCover> axes_;  // columns, rows once begun
    std::vector<double> sums_;     // four channels per cell
    std::vector<double> rowSums_;
};

}  // namespace kelvra
