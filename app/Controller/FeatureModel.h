#pragma once

#include <QString>

// One sidebar entry: `name` is the feature's localization key and, without blanks, its image stem.
// `description` and `sort` are carried, not read.
class FeatureModel {
public:
    explicit FeatureModel(QString name, int sort = -1) : name(std::move(name)), sort(sort) {}
    virtual ~FeatureModel() = default;

    QString name;
    QString description;
    int sort = -1;

    // The name with every blank removed.
    QString imageStem() const { return QString(name).remove(QLatin1Char(' ')); }
};
