/*
 * Reads the internal battery's figures from the power-supply registry. open() finds the battery
 * entry under root_ and keeps its path in `service`. Each getter looks up one named property of
 * that entry and maps a wrongly typed value to 0 or false. close() clears the path. Charge,
 * formatted time and temperature are derived from these raw values.
 */
#include "Service/SystemStatus/BatteryInfo.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <variant>

#include "platform/system/PowerManagement.h"
#include "platform/system/PowerSupplyRegistry.h"

namespace app {

namespace {

using platform::system::PowerSupplyRegistry;
namespace ReturnCode = platform::system::ReturnCode;

// The service name appears only in the console messages.
const std::string& IOSERVICE_BATTERY() {
    static const std::string name = "AppleSmartBattery";
    return name;
}

}  // namespace

Battery::Battery(std::filesystem::path root) : root_(std::move(root)) {}

int32_t Battery::open() {
    // A second open() keeps the existing entry and warns instead of searching again.
    if (!service.empty()) {
        std::cout << "WARNING - " << __FILE__ << ":open() - " << IOSERVICE_BATTERY() << " connection already open"
                  << std::endl;
        return ReturnCode::stillOpen;
    }
    // findBattery() gives an empty path when no battery is found, which leaves the battery closed.
    service = PowerSupplyRegistry::findBattery(root_);
    if (service.empty()) {
        std::cout << "ERROR - " << __FILE__ << ":open() - " << IOSERVICE_BATTERY() << " service not found"
                  << std::endl;
        return ReturnCode::notFound;
    }
    return ReturnCode::success;
}

int32_t Battery::close() {
    // Releasing a path handle cannot fail here.
    service.clear();
    return ReturnCode::success;
}

int64_t Battery::integerProperty(const char* key) const {
    const auto value = PowerSupplyRegistry::property(service, key);
    // Only an int64_t value counts; a property of any other type reads as 0.
    if (const auto* number = std::get_if<int64_t>(&value)) return *number;
    return 0;
}

bool Battery::booleanProperty(const char* key) const {
    const auto value = PowerSupplyRegistry::property(service, key);
    // Only a bool value counts; a property of any other type reads as false.
    if (const auto* flag = std::get_if<bool>(&value)) return *flag;
    return false;
}

int64_t Battery::currentCapacity() const { return integerProperty("CurrentCapacity"); }
int64_t Battery::maxCapactiy() const { return integerProperty("MaxCapacity"); }
int64_t Battery::designCapacity() const { return integerProperty("DesignCapacity"); }
int64_t Battery::cycleCount() const { return integerProperty("CycleCount"); }
int64_t Battery::designCycleCount() const { return integerProperty("DesignCycleCount9C"); }
bool Battery::isACPowered() const { return booleanProperty("ExternalConnected"); }
bool Battery::isCharging() const { return booleanProperty("IsCharging"); }
bool Battery::isCharged() const { return booleanProperty("FullyCharged"); }
int64_t Battery::timeRemaining() const { return integerProperty("TimeRemaining"); }

double Battery::charge() const {
    const double current = static_cast<double>(currentCapacity());
    const double max = static_cast<double>(maxCapactiy());
    if (max <= 0.0) return 0.0;
    // For example, 4321 of 5000 gives 86.42, rounded down to 86.
    return std::floor(current / max * 100.0);
}

std::string Battery::timeRemainingFormatted() const {
    const int64_t t = timeRemaining();
    char text[64];
    // The value is split into t / 60 and t % 60, with the second part padded to two digits: 135
    // gives "2:15".
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(t / 60), static_cast<int>(t % 60));
    return text;
}

double Battery::toFahrenheit(double temperature) { return temperature * 1.8 + 32.0; }

double Battery::toKelvin(double temperature) { return temperature + 273.15; }

double Battery::temperature(TemperatureUnit unit) const {
    // The raw value is divided by 100 to give degrees Celsius: 3045 gives 30.45.
    double value = static_cast<double>(integerProperty("Temperature")) / 100.0;
    if (unit == TemperatureUnit::Fahrenheit) value = toFahrenheit(value);
    if (unit == TemperatureUnit::Kelvin) value = toKelvin(value);
    // Conversion happens before rounding up: 30.45 °C gives 31, 86.81 °F gives 87, and 303.6 K
    // gives 304.
    return std::ceil(value);
}

}  // namespace app
