#pragma once

// Told by a sidebar row that it was clicked, with the row's index.
class FeatureCellClickedDelegate {
public:
    virtual ~FeatureCellClickedDelegate() = default;
    virtual void cellDidClicked(int index) = 0;
};
