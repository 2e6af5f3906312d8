#pragma once

namespace platform::dispatch {

// Declaration order is priority order: the pool serves earlier classes first.
enum class QoS { UserInteractive, UserInitiated, Default, Utility, Background };

inline constexpr int kQoSCount = 5;

}  // namespace platform::dispatch
