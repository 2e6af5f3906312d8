#pragma once

namespace kelvra {

// The optimisation tasks of the maintenance engine.
class OptimizationService {
public:
    // The helper's maintenance operations ("OperationValue").
    enum class OptimizationID : int { CleanDNS = 1, RebuildSpotlight = 2, Clean = 3, Move = 4 };
};

}  // namespace kelvra
