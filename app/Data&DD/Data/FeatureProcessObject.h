#pragma once

#include <string>

// The record of one feature run a driver keeps (which feature, scan or clean, phase, progress). Its
// reporting operations are placeholders and change nothing.
struct FeatureProcessObject {
    FeatureProcessObject(std::string name, std::string mode, std::string status, double process = 0.0)
        : name(std::move(name)), mode(std::move(mode)), status(std::move(status)), process(process) {}

    std::string name;
    std::string mode;    // "Scan" or "Clean"
    std::string status;  // "Before" for every driver
    double process = 0.0;

    void postStart() {}
    void postProcess(double /*process*/) {}
    void postDone(const std::string& /*title*/, const std::string& /*text*/) {}
    void reset() {}
};
