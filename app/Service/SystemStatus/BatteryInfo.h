#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace app {

// The internal battery's figures, read from the power-supply registry under `root`. Open, read the
// figures, close. Getters of a closed battery, or of a property the battery does not publish, give 0
// (false for the flags).
class Battery {
public:
    enum class TemperatureUnit { Celsius, Fahrenheit, Kelvin };

    explicit Battery(std::filesystem::path root = "/");

    // 0, or the registry's "still open" code (the handle stays) or "not found" code (stays closed).
    int32_t open();
    // Always leaves the battery closed.
    int32_t close();
    bool isOpen() const { return !service.empty(); }

    int64_t currentCapacity() const;
    int64_t maxCapactiy() const;
    int64_t designCapacity() const;
    int64_t cycleCount() const;
    int64_t designCycleCount() const;
    bool isACPowered() const;
    bool isCharging() const;
    bool isCharged() const;
    // Whole percent, rounded down; 0 when the maximum capacity is 0.
    double charge() const;
    int64_t timeRemaining() const;
    std::string timeRemainingFormatted() const;
    // Rounded up to the next whole degree.
    double temperature(TemperatureUnit unit = TemperatureUnit::Celsius) const;

private:
    static double toFahrenheit(double temperature);
    static double toKelvin(double temperature);
    int64_t integerProperty(const char* key) const;
    bool booleanProperty(const char* key) const;

    std::filesystem::path root_;
    std::filesystem::path service;  // the battery's registry entry; empty while closed
};

}  // namespace app
