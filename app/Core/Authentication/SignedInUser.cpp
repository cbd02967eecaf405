/*
 * Holds the run's single sign-in record in a static that is never freed, and saves replacements
 * without waiting for storage.
 */
#include "Core/Authentication/SignedInUser.h"

#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "common/utils/Secrets.h"
#include "common/utils/storage.h"
#include "toolkit/Async.h"

SignInResultModel& SignedInUser::profile() {
    static SignInResultModel* record = new SignInResultModel;
    return *record;
}

void SignedInUser::save(const SignInResultModel& record) {
    Secrets::add(record.token);
    // The write is not awaited, so listeners hear of the change before the write ends.
    Async::runDetached(StorageUtil::instance().SetJson(record.toJson()));
    EventManager::instance().fire<ProfileModelChangeEvent>();
}
