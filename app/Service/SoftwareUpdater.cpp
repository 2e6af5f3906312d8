/*
 * Builds the update check from the localized product page: productPage() validates the address,
 * and shared() wraps it in an updater that opens it.
 */
#include "Service/SoftwareUpdater.h"

#include "Util/LocalizationInfo.h"
#include "kit/Workspace.h"

namespace {

class ProductPageUpdater : public SoftwareUpdater {
public:
    explicit ProductPageUpdater(QUrl page) : page_(std::move(page)) {}
    // The sender is ignored; every check opens the same page.
    void checkForUpdates(QObject*) override { kit::Workspace::shared().openURL(page_); }

private:
    QUrl page_;
};

}  // namespace

QUrl SoftwareUpdater::productPage() {
    const QUrl url(LocalizationInfo::valueOf(QStringLiteral("productPage")), QUrl::StrictMode);
    // StrictMode parsing rejects malformed text, and any address that is not https or has no host
    // gives an empty URL.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        return {};
    }
    return url;
}

std::shared_ptr<SoftwareUpdater> SoftwareUpdater::shared() {
    const QUrl page = productPage();
    if (page.isEmpty()) {
        return nullptr;
    }
    // Each call builds a new updater; none is kept between calls.
    return std::make_shared<ProductPageUpdater>(page);
}
