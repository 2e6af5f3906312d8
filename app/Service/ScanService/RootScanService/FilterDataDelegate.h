#pragma once

// Told by a list data source after each filtering whether any entry matched.
class FilterDataDelegate {
public:
    virtual ~FilterDataDelegate() = default;
    virtual void filterDataHandler(bool state) = 0;
};
