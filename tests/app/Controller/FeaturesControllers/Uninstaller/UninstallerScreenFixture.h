/*
 * Builds the uninstaller's home, doing and done screens under one features container, wires the
 * home and doing screens to a scan service the fixture owns, and records each session event the
 * uninstaller reports. SetUp installs the main-queue pump before any screen is made. TearDown
 * destroys the container before it clears the observer and removes the pump, so no queued work
 * outlives its targets. The click helpers press a row's check button, then pump events until the
 * doing screen has no pending check writes and the button is enabled again, so a test reads a
 * settled state.
 */
#pragma once

#include "../../../ScreenFixture.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerDoingViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerDoneViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerHomeViewController.h"
#include "Controller/FeaturesControllers/Uninstaller/UninstallerSupport.h"
#include "Data&DD/DetailInfoDD.h"
#include "Data&DD/UninstallerInfoDD.h"
#include "Service/ScanService/UninstallerScanService.h"
#include "View/CategoryInfoCellView.h"
#include "View/CheckButton.h"
#include "View/DetailInfoCellView.h"
#include "View/MyOutlineView.h"
#include "kit/AlertPresenter.h"
#include "kit/Injectable.h"
#include "kit/MainQueuePump.h"
#include "kit/TableView.h"

#include <memory>
#include <string>
#include <vector>

// The uninstaller's container over a scan driver the test owns, its usage rows recorded and its
// alerts scripted.
class UninstallerScreenFixture : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // Screens hop to the main queue; the Qt event loop drains it, as in the application.
        kit::MainQueuePump::install();
        // The lambda captures this, so TearDown clears the observer before the fixture goes away.
        uninstaller::eventObserver() = [this](const app::SessionEvent& event) { events.push_back(event); };
        container = std::make_unique<FeaturesTabViewController>();
        // The fixture keeps plain pointers to the three screens so tests can reach into them.
        home = new UninstallerHomeViewController();
        doing = new UninstallerDoingViewController();
        done = new UninstallerDoneViewController();
        // Only home and doing get the driver, and both share the same fixture-owned service, so
        // scan state carries from one screen to the other.
        home->driver = &driver;
        doing->driver = &driver;
        container->addChildViewController(home);
        container->addChildViewController(doing);
        container->addChildViewController(done);
        container->setTransitionDuration(10);
        container->view()->resize(800, 600);
    }
    void TearDown() override {
        // The container goes first, while the observer and the pump are still installed.
        container.reset();
        uninstaller::eventObserver() = nullptr;
        kit::MainQueuePump::uninstall();
        ScreenFixture::TearDown();
    }

    // The application list's row of `app`, -1 when it is not listed.
    int rowOf(const kelvra::CategoryInformationPtr& app) const {
        // Walks the doing screen's category data in order and returns the first row whose
        // categoryInformation compares equal to `app`.
        for (int row = 0; row < static_cast<int>(doing->categoryInfoDD->data.size()); ++row)
            if (doing->categoryInfoDD->data[static_cast<std::size_t>(row)]->categoryInformation == app)
                return row;
        return -1;
    }
    void clickItem(const kelvra::FileInformationPtr& file) {
        // ASSERT_ macros only return from this helper, so a failed assert stops the click but the
        // calling test goes on unless it checks HasFatalFailure.
        const int row = doing->rightOutlineView->rowForItem(DetailInfoDD::itemOf(file));
        ASSERT_GE(row, 0);
        auto* cell = qobject_cast<DetailInfoCellView*>(doing->rightOutlineView->view(0, row, true));
        ASSERT_TRUE(cell && cell->checkBtn);
        cell->checkBtn->click();
        // Waiting until no check write is pending and the button is enabled again means data and
        // view agree before the test reads either.
        ASSERT_TRUE(
            pumpUntil([&] { return doing->pendingCheckWrites() == 0 && cell->checkBtn->isEnabled(); }));
    }
    void clickApplication(const kelvra::CategoryInformationPtr& app) {
        auto* cell = qobject_cast<CategoryInfoCellView*>(doing->leftTableView->view(0, rowOf(app), true));
        ASSERT_TRUE(cell && cell->checkButton);
        cell->checkButton->click();
        ASSERT_TRUE(
            pumpUntil([&] { return doing->pendingCheckWrites() == 0 && cell->checkButton->isEnabled(); }));
    }

    // Only the names, in arrival order, for comparing with one vector literal.
    std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        for (const auto& event : events) names.push_back(event.event);
        return names;
    }

    // alerts is declared before alertScope because members initialise in declaration order, and
    // the scope is built from this pointer.
    std::shared_ptr<kit::ScriptedAlertPresenter> alerts = std::make_shared<kit::ScriptedAlertPresenter>();
    kit::ScopedService<kit::AlertPresenter> alertScope{alerts};
    UninstallerScanService driver{UninstallerScanService::Engine::real(), [] { return nullptr; }};
    std::unique_ptr<FeaturesTabViewController> container;
    UninstallerHomeViewController* home = nullptr;
    UninstallerDoingViewController* doing = nullptr;
    UninstallerDoneViewController* done = nullptr;
    std::vector<app::SessionEvent> events;
};
