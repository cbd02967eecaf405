#pragma once

#include "common/entity/ProfileModel.h"
#include "common/utils/BaseProvider.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

// The service's copy of the user's settings.
class ProfileProvider : public BaseProvider {
    Q_OBJECT
public:
    // The service did not take the settings, or did not answer (its notice has been shown
    // already).
    class SyncError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    using BaseProvider::BaseProvider;

    // POST "/profile/" with Global::profile's settings; the service's copy, or SyncError.
    QCoro::Task<ProfileModel> SyncProfile();
};
