#pragma once

#include "common/entity/SignInModel.h"

// The sign-in record of this run (Global::profile names the same record): read from the
// preferences at start, replaced by a sign-in, changed by the "Me" page. Its values stay
// after a sign-out until the next sign-in replaces them.
class SignedInUser {
public:
    static SignInResultModel& profile();
    static bool autoRecommend() { return profile().profile.autoRecommend; }
    // Keeps the record's token out of the logs, stores the record without waiting, and fires
    // ProfileModelChangeEvent.
    static void save(const SignInResultModel& record);
};
