#pragma once

#include <memory>
#include <utility>

namespace kit {

// One process-wide instance of a side-effect service (dialogs, file manager, tray), replaceable so
// tests never block on a real dialog or reach the desktop. Main thread only.
template <class Service, class Production>
class Injectable {
public:
    static Service& shared() {
        auto& current = slot();
        if (!current) {
            current = std::make_shared<Production>();
        }
        return *current;
    }

    // Installs `replacement` (null restores the production service on next use); returns the previous one.
    static std::shared_ptr<Service> install(std::shared_ptr<Service> replacement) {
        std::swap(slot(), replacement);
        return replacement;
    }

private:
    static std::shared_ptr<Service>& slot() {
        static std::shared_ptr<Service> current;
        return current;
    }
};

// Installs a service for the lifetime of a scope (tests) and puts the previous one back.
template <class Service>
class ScopedService {
public:
    explicit ScopedService(std::shared_ptr<Service> service)
        : service_(service), previous_(Service::install(std::move(service))) {}
    ~ScopedService() { Service::install(std::move(previous_)); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

    Service& operator*() const { return *service_; }
    Service* operator->() const { return service_.get(); }

private:
    std::shared_ptr<Service> service_;
    std::shared_ptr<Service> previous_;
};

}  // namespace kit
